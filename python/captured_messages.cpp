/*
 * Gathers what the program prints into a memory stream, or leaves it on standard error when no
 * stream can be opened. text() reads the gathered lines back with the program's name dropped from
 * their starts.
 */
#include "captured_messages.h"

#include <cstdlib>
#include <string_view>

#include "program_messages.h"

CapturedMessages::CapturedMessages() : stream_(open_memstream(&buffer_, &size_)) {
  // Without memory for the stream the lines go where the program puts them.
  if (stream_ == nullptr) stream_ = stderr;
}

CapturedMessages::~CapturedMessages() {
  if (stream_ != stderr) std::fclose(stream_);
  std::free(buffer_);
}

std::string CapturedMessages::text() {
  if (stream_ == stderr) return "see standard error";
  // open_memstream brings buffer_ and size_ up to date only on a flush or close, so this has to
  // come before they are read.
  std::fflush(stream_);
  std::string lines(buffer_, size_);
  const std::string prefix = std::string(kProgramName) + ": ";
  for (std::size_t at = 0; (at = lines.find(prefix, at)) != std::string::npos;) {
    // Only a prefix that starts a line is dropped; one inside a line is stepped over.
    if (at == 0 || lines[at - 1] == '\n') {
      lines.erase(at, prefix.size());
    } else {
      at += prefix.size();
    }
  }
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  return lines;
}
