// WinHttpCrackUrl of the libcurl layer on any UTF-16 url. What it accepts it
// splits into pieces that lie inside the url, in order, and join back into
// the url: scheme "://" [user [":" password] "@"] host [":" digits] path
// extra. The port is the one written, or 80 / 443 for http / https when none
// is. Asked for copies instead of pointers, it gives the same pieces, or the
// size it needs when a buffer is too small.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/winhttp.h"

namespace lantrel {
namespace {

using test::Hex;

std::string HexUnits(std::u16string_view units) {
  return Hex(std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * 2));
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

struct Piece {
  WCHAR* URL_COMPONENTS::*pointer;
  DWORD URL_COMPONENTS::*length;
  const char* name;
};

constexpr Piece kPieces[] = {
    {&URL_COMPONENTS::lpszScheme, &URL_COMPONENTS::dwSchemeLength, "scheme"},
    {&URL_COMPONENTS::lpszUserName, &URL_COMPONENTS::dwUserNameLength, "user"},
    {&URL_COMPONENTS::lpszPassword, &URL_COMPONENTS::dwPasswordLength, "password"},
    {&URL_COMPONENTS::lpszHostName, &URL_COMPONENTS::dwHostNameLength, "host"},
    {&URL_COMPONENTS::lpszUrlPath, &URL_COMPONENTS::dwUrlPathLength, "path"},
    {&URL_COMPONENTS::lpszExtraInfo, &URL_COMPONENTS::dwExtraInfoLength, "extra"},
};

URL_COMPONENTS AskForPointers() {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  for (const Piece& piece : kPieces) {
    parts.*piece.length = static_cast<DWORD>(-1);
  }
  return parts;
}

}  // namespace
}  // namespace lantrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantrel;
  FuzzedDataProvider input(data, size);
  const auto sizes = input.ConsumeBytes<std::uint8_t>(std::size(kPieces));
  const bool byTerminator = input.ConsumeBool();
  const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
  std::u16string url(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < url.size(); ++i) {
    url[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  // With a length of 0 the url ends at its first zero character.
  const std::u16string_view whole = byTerminator ? std::u16string_view(url.c_str()) : std::u16string_view(url);
  const auto urlLength = byTerminator ? DWORD{0} : static_cast<DWORD>(url.size());
  const std::string shown = "url [" + HexUnits(url) + "] length " + std::to_string(urlLength);

  URL_COMPONENTS parts = AskForPointers();
  if (!WinHttpCrackUrl(url.c_str(), urlLength, 0, &parts)) {
    return 0;
  }

  // Each piece lies inside the url.
  std::u16string_view found[std::size(kPieces)];
  std::size_t start[std::size(kPieces)];
  for (std::size_t i = 0; i < std::size(kPieces); ++i) {
    const Piece& piece = kPieces[i];
    const WCHAR* pointer = parts.*piece.pointer;
    const DWORD length = parts.*piece.length;
    FUZZ_CHECK(pointer != nullptr, shown + " " + piece.name);
    FUZZ_CHECK(pointer >= url.c_str() && static_cast<std::size_t>(pointer - url.c_str()) <= whole.size(),
               shown + " " + piece.name);
    start[i] = static_cast<std::size_t>(pointer - url.c_str());
    FUZZ_CHECK(length <= whole.size() - start[i], shown + " " + piece.name + " length " + std::to_string(length));
    found[i] = whole.substr(start[i], length);
  }
  const auto& [scheme, user, password, host, path, extra] = found;

  // In order, and joined back they make the url.
  const bool secure = EqualsNoCase(scheme, u"https");
  FUZZ_CHECK(start[0] == 0 && (secure || EqualsNoCase(scheme, u"http")), shown);
  FUZZ_CHECK(parts.nScheme == (secure ? INTERNET_SCHEME_HTTPS : INTERNET_SCHEME_HTTP), shown);
  FUZZ_CHECK(whole.substr(scheme.size(), 3) == u"://", shown);
  std::size_t at = scheme.size() + 3;
  if (start[3] != at) {
    // User information: user [":" password] "@", the password after the user.
    FUZZ_CHECK(start[1] == at, shown + " user");
    at += user.size();
    if (whole.substr(at, 1) == u":") {
      FUZZ_CHECK(start[2] == at + 1, shown + " password");
      at += 1 + password.size();
    } else {
      FUZZ_CHECK(password.empty(), shown + " password");
    }
    FUZZ_CHECK(whole.substr(at, 1) == u"@", shown + " at sign");
    ++at;
  } else {
    FUZZ_CHECK(user.empty() && password.empty(), shown + " user information without an at sign");
  }
  FUZZ_CHECK(start[3] == at && !host.empty(), shown + " host");
  at += host.size();
  const std::u16string_view portText = whole.substr(at, start[4] - at);
  FUZZ_CHECK(start[4] >= at, shown + " path");
  FUZZ_CHECK(start[5] == start[4] + path.size() && start[5] + extra.size() == whole.size(), shown + " extra");
  FUZZ_CHECK(path.empty() || path.front() == u'/', shown + " path");
  FUZZ_CHECK(extra.empty() || extra.front() == u'?' || extra.front() == u'#', shown + " extra");

  // The port is written after a colon, or is the scheme's own.
  unsigned port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (!portText.empty()) {
    FUZZ_CHECK(portText.front() == u':', shown + " port");
    if (portText.size() > 1) {
      port = 0;
      for (char16_t c : portText.substr(1)) {
        FUZZ_CHECK(c >= u'0' && c <= u'9' && port < 10000, shown + " port");
        port = port * 10 + (c - u'0');
      }
      FUZZ_CHECK(port >= 1 && port <= 65535, shown + " port");
    }
  }
  FUZZ_CHECK(parts.nPort == port, shown + " port " + std::to_string(parts.nPort) + " want " + std::to_string(port));

  // Copies into buffers of the given sizes: the same pieces, or the size needed.
  std::vector<std::u16string> buffers;
  buffers.reserve(std::size(kPieces));  // the pointers into them stay put
  URL_COMPONENTS copies{};
  copies.dwStructSize = sizeof copies;
  bool fits = true;
  for (std::size_t i = 0; i < std::size(kPieces); ++i) {
    const std::size_t capacity = i < sizes.size() ? sizes[i] : 255;
    buffers.emplace_back(capacity, u'\xFFFF');
    copies.*kPieces[i].pointer = capacity == 0 ? nullptr : buffers.back().data();
    copies.*kPieces[i].length = static_cast<DWORD>(capacity);
    fits = fits && (capacity == 0 || capacity > found[i].size());
  }
  const BOOL copied = WinHttpCrackUrl(url.c_str(), urlLength, 0, &copies);
  FUZZ_CHECK((copied == TRUE) == fits, shown + " copies");
  FUZZ_CHECK(copies.nPort == parts.nPort && copies.nScheme == parts.nScheme, shown + " copies");
  for (std::size_t i = 0; i < std::size(kPieces); ++i) {
    const Piece& piece = kPieces[i];
    const std::string what = shown + " copied " + piece.name;
    if (buffers[i].empty()) {
      FUZZ_CHECK(copies.*piece.length == 0 && copies.*piece.pointer == nullptr, what);
    } else if (buffers[i].size() > found[i].size()) {
      FUZZ_CHECK(copies.*piece.length == found[i].size(), what);
      FUZZ_CHECK(std::u16string_view(buffers[i]).substr(0, found[i].size()) == found[i], what);
      FUZZ_CHECK(buffers[i][found[i].size()] == u'\0', what);
    } else {
      FUZZ_CHECK(copies.*piece.length == found[i].size() + 1, what);
    }
  }
  return 0;
}
