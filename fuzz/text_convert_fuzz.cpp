// Texts across the UTF-16 boundary: TextToWide gives whole code units ending
// in one zero unit (none with dropTerminator), well-formed texts come back
// from WideToText unchanged, and what WideToText makes of any code units
// survives a further round trip.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "web/text_convert.h"

namespace {

bool HasReplacementUnit(const lantrel::ByteSet& wide) {
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    if (wide[i] == 0xFD && wide[i + 1] == 0xFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantrel;
  using test::Hex;
  const Text text(reinterpret_cast<const char*>(data), size);
  const std::string shown = "text [" + Hex(text) + "]";

  const ByteSet wide = TextToWide(text);
  const ByteSet bare = TextToWide(text, true);
  if (text.empty()) {
    FUZZ_CHECK(wide.empty() && bare.empty(), shown);
  } else {
    FUZZ_CHECK(wide.size() >= 2 && wide.size() % 2 == 0, shown + " wide [" + Hex(wide) + "]");
    FUZZ_CHECK(wide[wide.size() - 1] == 0 && wide[wide.size() - 2] == 0, shown + " wide [" + Hex(wide) + "]");
    FUZZ_CHECK(bare == ByteSet(wide.begin(), wide.end() - 2), shown + " bare [" + Hex(bare) + "]");
  }
  // The conversion reads the text as a C string: up to its first zero byte.
  const Text prefix = text.substr(0, text.find('\0'));
  if (!HasReplacementUnit(wide)) {
    FUZZ_CHECK(WideToText(wide) == prefix, shown + " wide [" + Hex(wide) + "]");
    FUZZ_CHECK(WideToText(bare) == prefix, shown + " bare [" + Hex(bare) + "]");
  }

  // The same bytes read as UTF-16LE code units.
  const ByteSet units(data, data + size);
  const Text made = WideToText(units);
  FUZZ_CHECK(made.find('\0') == Text::npos, "units [" + Hex(units) + "] made [" + Hex(made) + "]");
  const ByteSet again = TextToWide(made, true);
  FUZZ_CHECK(!HasReplacementUnit(again), "units [" + Hex(units) + "] made [" + Hex(made) + "]");
  FUZZ_CHECK(WideToText(again) == made, "units [" + Hex(units) + "] made [" + Hex(made) + "]");
  return 0;
}
