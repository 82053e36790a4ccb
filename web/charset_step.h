// The last step of reading a response: when the start of the page declares a
// charset in a meta element, the body is decoded anew from that charset.
#pragma once

#include "platform/com.h"
#include "platform/text.h"
#include "web/regex_matcher.h"

namespace lantrel {

// Looks for "<meta ... charset=NAME" in the first 1024 bytes of responseText and,
// when NAME is neither exactly "gbk" nor exactly "gb2312", replaces responseText
// with bodyBytes decoded from NAME through "Adodb.Stream" (in code page 936).
// declaredCharset receives NAME (empty without a declaration); stream and
// bodyVariant are the caller's holders, released again here. Pending events are
// processed once unless the search could not run.
void ConvertResponseCharset(Text& responseText, const ByteSet& bodyBytes, RegexMatcher& matcher,
                            Text& declaredCharset, ComObjectHolder& stream, VariantHolder& bodyVariant);

}  // namespace lantrel
