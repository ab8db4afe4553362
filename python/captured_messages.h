// The program's lines on standard error, caught for an exception's text instead.
#pragma once

#include <cstdio>
#include <string>

class CapturedMessages {
 public:
  CapturedMessages();
  ~CapturedMessages();
  CapturedMessages(const CapturedMessages&) = delete;
  CapturedMessages& operator=(const CapturedMessages&) = delete;

  // Where the program's functions print their lines.
  std::FILE* stream() { return stream_; }
  // What they printed, without the program's name before each line and the last newline.
  std::string text();

 private:
  std::FILE* stream_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};
