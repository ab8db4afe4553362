/*
 * Each failure sets a shared flag, prints one line through print_message_v and ends the process,
 * by exit or by _Exit.
 */
#include "session_failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "program_messages.h"

namespace {

bool failed = false;

void report(const char* format, std::va_list arguments) {
  failed = true;
  print_message_v(stderr, format, arguments);
}

}  // namespace

void fail_session(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  report(format, arguments);
  va_end(arguments);
  std::exit(1);
}

void fail_session_while_exiting(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  report(format, arguments);
  va_end(arguments);
  // _Exit runs no exit routines and flushes no stream itself, so every open stream is flushed
  // first.
  std::fflush(nullptr);
  std::_Exit(1);
}

bool session_failed() { return failed; }
