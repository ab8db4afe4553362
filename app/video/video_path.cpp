#include "video_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "program_messages.h"
#include "video_format.h"

namespace {

// Why `path` cannot be written, or 0: an existing file is opened for writing and left as it
// is; a new one is tried as a file of another name beside it, removed again.
int write_refusal(const std::string& path, bool overwrite) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!overwrite) return EEXIST;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return errno;
    ::close(file);
    return 0;
  }
  if (errno != ENOENT) return errno;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::string probe = folder / ".velmar-video-XXXXXX";
  const int file = ::mkstemp(probe.data());
  if (file < 0) return errno;
  ::close(file);
  ::unlink(probe.c_str());
  return 0;
}

}  // namespace

bool video_path_usable(const std::string& path, int fps, bool overwrite, std::FILE* err) {
  if (const std::optional<std::string> refusal = video_refusal(path, fps)) {
    print_message(err, "--video %s: %s", path.c_str(), refusal->c_str());
    return false;
  }
  if (const int error = write_refusal(path, overwrite)) {
    print_message(err, "--video %s: %s", path.c_str(),
                  error == EEXIST ? "the file exists; add --overwrite to replace it"
                                  : std::strerror(error));
    return false;
  }
  return true;
}
