/*
 * Sends every fatal error through one handler held in an atomic pointer, so the handler can be
 * swapped while other threads report. The default handler writes the composed text to stderr and
 * exits with -1. ReportRuntimeError also exits if a handler returns.
 */
#include "platform/fatal_error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace lantrel {
namespace {

void DefaultFatalErrorHandler(int code, std::string_view message) {
  const std::string text = ComposeFatalErrorMessage(code, message);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::exit(-1);
}

std::atomic<FatalErrorHandler> g_handler{&DefaultFatalErrorHandler};

}  // namespace

std::string ComposeFatalErrorMessage(int code, std::string_view message) {
  // Lines end in CRLF; with code 4 and an empty message the text is the first line, a blank line,
  // the code line and another blank line.
  std::string text = "运行时出错!\r\n\r\n";
  if (code != 0) {
    text += "错误代码：";
    text += std::to_string(code);
    text += "\r\n\r\n";
  }
  if (!message.empty()) {
    text += "错误信息：";
    text += message;
    text += "\r\n";
  }
  return text;
}

void SetFatalErrorHandler(FatalErrorHandler handler) {
  g_handler.store(handler != nullptr ? handler : &DefaultFatalErrorHandler);
}

void ReportRuntimeError(int code, std::string_view message) {
  g_handler.load()(code, message);
  // A handler that returns breaks its contract; the process still ends here.
  std::exit(-1);
}

}  // namespace lantrel
