/*
 * Captures a writer's output through an open_memstream buffer, which is freed once copied into the
 * returned string.
 */
#include "captured_message.h"

#include <cstdlib>

#include "program_messages.h"

std::string captured_message(const std::function<void(std::FILE*)>& write,
                             bool without_program_name) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  // Without a stream the writer never runs, and this fixed text is returned as its message.
  if (stream == nullptr) return "the message could not be kept";
  write(stream);
  std::fclose(stream);
  // text and size hold the final output only after fclose, hence the copy follows it.
  std::string message(text, size);
  std::free(text);
  const std::string prefix = std::string(kProgramName) + ": ";
  if (without_program_name && message.starts_with(prefix)) message.erase(0, prefix.size());
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}
