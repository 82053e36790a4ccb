// The response side of SendWebRequest on any raw headers and body, served by
// the scripted WinHTTP double (no socket): with and without the caller's
// cookies, whole or in chunks, with a read or the header query failing. What
// it hands out follows from the response alone:
// - the returned text holds no zero byte; without a declared charset other
//   than gbk or gb2312 it is the body up to its first zero byte, and it does
//   not depend on how the body was cut into chunks;
// - responseBytes is every byte read before a failed read;
// - statusText is the status line from its tenth byte up to the first CRLF;
// - responseHeaders is the headers with every "set-cookie" in exactly that case;
// - redirectTarget is the rest of the last line that begins "Location: " in any
//   case, and is not written without one;
// - receivedCookies is empty without a line holding "Set-Cookie", has one item
//   per such line, and holds no blank or full-width space once merged into the
//   caller's cookies.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "test_support/request_call.h"
#include "test_support/winhttp_double.h"
#include "web/regex_matcher.h"
#include "web/text_convert.h"

namespace lantrel {
namespace {

using test::Hex;
using test::kKeptBytes;
using test::kKeptText;

struct Outcome {
  test::RequestCall call;
  Text result;
};

Outcome Run(const Text& rawHeaders, const std::vector<std::string>& chunks, const std::optional<Text>& sendCookies,
            int failedRead, bool headersFail) {
  test::WinHttpDouble double_;
  double_.rawHeaders = rawHeaders;
  double_.bodyChunks = chunks;
  if (failedRead > 0) {
    double_.FailOn("WinHttpReadData", failedRead);
  }
  if (headersFail) {
    double_.FailOn("WinHttpQueryHeaders", 2);
  }
  Outcome outcome;
  outcome.call.sendCookies = sendCookies;
  outcome.result = outcome.call.Run();
  return outcome;
}

Text Lower(Text text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  return text;
}

// The charset that the page declares at its start, as the charset step finds it.
Text DeclaredCharset(const Text& text) {
  RegexMatcher matcher;
  if (!matcher.RegexSearch(R"(<meta.+?charset=[^\w]?([-\w]+))", TextLeft(text, 1024))) {
    return {};
  }
  return matcher.RegexSubmatchText(1, 1);
}

}  // namespace
}  // namespace lantrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantrel;
  FuzzedDataProvider input(data, size);
  const auto flags = input.ConsumeIntegral<std::uint8_t>();
  const auto chunkSize = input.ConsumeIntegral<std::uint8_t>();
  const auto failAt = input.ConsumeIntegral<std::uint8_t>();
  const Text rawHeaders = input.ConsumeRandomLengthString();
  const Text cookiesIn = input.ConsumeRandomLengthString();
  const std::string body = input.ConsumeRemainingBytesAsString();

  std::vector<std::string> chunks;
  for (std::size_t from = 0; from < body.size(); from += chunkSize == 0 ? body.size() : chunkSize) {
    chunks.push_back(body.substr(from, chunkSize == 0 ? body.size() : chunkSize));
  }
  const std::optional<Text> sendCookies = (flags & 1) != 0 ? std::optional<Text>(cookiesIn) : std::nullopt;
  const int failedRead = (flags & 2) != 0 ? 1 + failAt % (static_cast<int>(chunks.size()) + 1) : 0;
  const bool headersFail = (flags & 4) != 0;
  const std::string shown = "headers [" + Hex(rawHeaders) + "] cookies " +
                            (sendCookies ? "[" + Hex(*sendCookies) + "]" : std::string("(none)")) + " body [" +
                            Hex(body) + "] chunk " + std::to_string(chunkSize) + " failed read " +
                            std::to_string(failedRead) + " headers fail " + std::to_string(headersFail);

  const Outcome got = Run(rawHeaders, chunks, sendCookies, failedRead, headersFail);
  const test::RequestCall& call = got.call;
  FUZZ_CHECK(got.result.find('\0') == Text::npos, shown + " result [" + Hex(got.result) + "]");

  if (headersFail) {
    // No headers: the response counts as absent and nothing else is written.
    const Text failedReadText = "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!";
    FUZZ_CHECK(got.result.empty(), shown);
    const bool readFailed = failedRead > 0 && static_cast<std::size_t>(failedRead) <= chunks.size();
    FUZZ_CHECK(call.statusText == (readFailed ? failedReadText : kKeptText), shown);
    FUZZ_CHECK(call.responseHeaders == kKeptText && call.receivedCookies == kKeptText &&
                   call.redirectTarget == kKeptText && call.responseBytes == kKeptBytes,
               shown);
    FUZZ_CHECK(call.sendCookies == sendCookies, shown);
    return 0;
  }

  // The body: every byte read, in order, up to a failed read.
  std::string read;
  for (std::size_t i = 0; i < chunks.size() && (failedRead == 0 || static_cast<int>(i) + 1 < failedRead); ++i) {
    read += chunks[i];
  }
  FUZZ_CHECK(call.responseBytes == ByteSet(read.begin(), read.end()),
             shown + " bytes [" + Hex(call.responseBytes) + "]");
  const Text text = ToText(call.responseBytes);
  const Text declared = DeclaredCharset(text);
  if (declared.empty() || declared == "gbk" || declared == "gb2312") {
    FUZZ_CHECK(got.result == text, shown + " result [" + Hex(got.result) + "]");
  }
  const Text head = Lower(TextLeft(text, 1024));
  if (head.find("<meta") == Text::npos || head.find("charset=") == Text::npos) {
    FUZZ_CHECK(declared.empty(), shown + " declared [" + Hex(declared) + "]");
  }
  if (chunks.size() > 1 && failedRead == 0) {
    // The same body in one piece gives the same text.
    const Outcome whole = Run(rawHeaders, {body}, sendCookies, 0, false);
    FUZZ_CHECK(whole.result == got.result,
               shown + " whole [" + Hex(whole.result) + "] chunked [" + Hex(got.result) + "]");
  }

  // The headers as the routine reads them: through UTF-16, up to a zero
  // character. The status line ends at the first CRLF that a scan from its
  // tenth byte meets, character by character.
  const Text headers = WideToText(TextToWide(rawHeaders));
  const std::int64_t lineEnd = FindText(headers, "\r\n", 10);
  const Text status = lineEnd > 10 ? headers.substr(9, static_cast<std::size_t>(lineEnd) - 10) : Text();
  FUZZ_CHECK(call.statusText == status, shown + " status [" + Hex(call.statusText) + "] want [" + Hex(status) + "]");

  const Text& normalised = call.responseHeaders;
  FUZZ_CHECK(Lower(normalised) == Lower(headers), shown + " headers [" + Hex(normalised) + "]");
  // Every occurrence, in any case, where a character begins, reads exactly "Set-Cookie".
  for (std::int64_t at = FindText(normalised, "set-cookie", 1, true); at > 0;
       at = FindText(normalised, "set-cookie", at + 10, true)) {
    FUZZ_CHECK(TextMid(normalised, at, 10) == "Set-Cookie", shown + " headers [" + Hex(normalised) + "]");
  }

  Text redirect = kKeptText;
  std::int64_t cookieLines = 0;
  // The lines as the routine splits them: at CRLFs where a character begins
  // (a byte of 0x80 or above takes the byte after it, a CR included).
  const TextArray lines = SplitText(normalised, "\r\n");
  for (std::int64_t i = 1; i <= lines.Count(); ++i) {
    const Text& line = lines.At(i);
    if (Lower(TextLeft(line, 10)) == "location: ") {
      redirect = TextMid(line, 11, TextLength(line) - 10);
    }
    cookieLines += FindText(line, "Set-Cookie") > 0 ? 1 : 0;
  }
  FUZZ_CHECK(call.redirectTarget == redirect, shown + " redirect [" + Hex(call.redirectTarget) + "]");
  if (cookieLines == 0) {
    FUZZ_CHECK(call.receivedCookies.empty(), shown + " received [" + Hex(call.receivedCookies) + "]");
  }
  if (sendCookies) {
    FUZZ_CHECK(RemoveAllSpaces(call.receivedCookies) == call.receivedCookies,
               shown + " received [" + Hex(call.receivedCookies) + "]");
  } else {
    // One item per cookie line, joined by "; ": no item is lost.
    FUZZ_CHECK(call.sendCookies == std::nullopt, shown);
    const auto separators = std::count(call.receivedCookies.begin(), call.receivedCookies.end(), ';');
    FUZZ_CHECK(cookieLines == 0 || separators >= cookieLines - 1,
               shown + " received [" + Hex(call.receivedCookies) + "] from " + std::to_string(cookieLines) + " lines");
  }
  return 0;
}
