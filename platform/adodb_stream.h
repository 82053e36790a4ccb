// "Adodb.Stream": a byte stream that is written as bytes and read back as text
// decoded from a named charset.
//
// Members: Type (1 bytes, 2 text; only at position 0), Mode (only while closed),
// Open, Write(byte array; a byte stream only), Position, Charset, ReadText
// (a text stream only; the rest of the stream, a leading byte-order mark of
// UTF-8 or UTF-16 skipped), Close. Charset names are those of Windows' MIME
// database (utf-8, gbk, big5, shift_jis, iso-8859-1 read as windows-1252, ...);
// a name it does not know is refused and the stream keeps its charset.
#pragma once

#include <string_view>

#include "platform/com.h"

namespace lantrel {

// A new, closed text stream with the charset "Unicode"; registered as "Adodb.Stream".
ComObjectRef CreateAdodbStream();

// The ICU converter that decodes a charset name (any case), or nullptr for a name
// the stream refuses.
const char* AdodbStreamConverterName(std::string_view charset);

}  // namespace lantrel
