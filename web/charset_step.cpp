#include "web/charset_step.h"

#include "platform/events.h"

namespace lantrel {
namespace {

constexpr std::int64_t kHeadBytes = 1024;
const Text kCharsetPattern = R"(<meta.+?charset=[^\w]?([-\w]+))";

// The names of the text's own code page, compared exactly.
bool IsOwnCodePage(const Text& charset) { return charset == "gbk" || charset == "gb2312"; }

void DecodeBody(Text& responseText, const ByteSet& bodyBytes, const Text& charset, ComObjectHolder& stream,
                VariantHolder& bodyVariant) {
  if (!ComObjectCreate(stream, "Adodb.Stream")) {
    return;
  }
  VariantAssign(bodyVariant, bodyBytes);
  // The sequence runs to its end whatever a member answers; ReadText's text is
  // taken as it is, the empty text when it failed.
  ComObjectWriteProperty(stream, "Type", 1);
  ComObjectWriteProperty(stream, "Mode", 3);
  ComObjectCallMethod(stream, "Open");
  ComObjectCallMethod(stream, "Write", {bodyVariant});
  ComObjectWriteProperty(stream, "Position", 0);
  ComObjectWriteProperty(stream, "Type", 2);
  ComObjectWriteProperty(stream, "Charset", charset);
  responseText = ComObjectCallTextMethod(stream, "ReadText");
  ComObjectCallMethod(stream, "Close");
  ComObjectClear(stream);
  VariantHolderClear(bodyVariant);
}

}  // namespace

void ConvertResponseCharset(Text& responseText, const ByteSet& bodyBytes, RegexMatcher& matcher,
                            Text& declaredCharset, ComObjectHolder& stream, VariantHolder& bodyVariant) {
  CoInitialize(nullptr);
  const Text head = TextLeft(responseText, kHeadBytes);
  if (matcher.RegexSearch(kCharsetPattern, head)) {
    declaredCharset = matcher.RegexSubmatchText(1, 1);
    if (!declaredCharset.empty() && !IsOwnCodePage(declaredCharset)) {
      DecodeBody(responseText, bodyBytes, declaredCharset, stream, bodyVariant);
    }
    ProcessEvents();
  }
  CoUninitialize();
}

}  // namespace lantrel
