// The runtime's fatal run-time errors: one entry point that every fatal error
// goes through, and the text of the error box it shows.
#pragma once

#include <string>
#include <string_view>

namespace lantrel {

// Codes of the fatal errors that the program's own routines raise.
inline constexpr int kIndexBeyondCount = 1;
inline constexpr int kIndexBelowOne = 4;

// Messages (UTF-8) of those errors.
inline constexpr std::string_view kIndexBeyondCountMessage = "数组成员引用下标超出定义范围";
inline constexpr std::string_view kIndexBelowOneMessage = "数组成员引用下标必须大于等于1";

// The text of the fatal error box (UTF-8): a first line, a code line when the
// code is not 0 and a message line when the message is not empty.
std::string ComposeFatalErrorMessage(int code, std::string_view message);

// Shows the error and ends the process with exit code -1. It must not return.
using FatalErrorHandler = void (*)(int code, std::string_view message);

// Installs the handler that ReportRuntimeError calls; nullptr restores the
// default one, which writes the composed message to stderr and exits with -1.
void SetFatalErrorHandler(FatalErrorHandler handler);

// Raises a fatal run-time error with a code and a UTF-8 message. Does not return.
[[noreturn]] void ReportRuntimeError(int code, std::string_view message);

}  // namespace lantrel
