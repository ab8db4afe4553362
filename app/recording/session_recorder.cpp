#include "session_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "program_messages.h"
#include "recording_format.h"
#include "session_failure.h"

namespace {

static_assert(kRecordingHeader.size() == kRecordingHeaderWithSettingChanges.size() &&
                  kRecordingHeader.size() == kRecordingHeaderWithOverlap.size(),
              "a recording's header is upgraded in place");

int recording = -1;
std::string recording_path;
off_t whole_lines_end = 0;        // the file up to here holds complete lines only
int file_version = 1;  // the events its header allows

KeptSession kept;

// One write per line, straight to the file: nothing waits in a buffer. A line that cannot be
// written whole is cut off again, so the recording stays readable up to the last good event.
bool append_text(const std::string& text) {
  const ssize_t written = ::write(recording, text.data(), text.size());
  if (written == static_cast<ssize_t>(text.size())) {
    whole_lines_end += written;
    return true;
  }
  const int error = written < 0 ? errno : ENOSPC;
  if (written > 0) (void)::ftruncate(recording, whole_lines_end);
  errno = error;
  return false;
}

// A set event needs version 2, `set overlap` 3; the header is rewritten in place, the same
// length.
bool allow_version(int version) {
  if (file_version >= version) return true;
  const std::string_view header = kRecordingHeaders[version - 1];
  if (::pwrite(recording, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) {
    return false;
  }
  file_version = version;
  return true;
}

void keep_session_event(const std::string& line) {
  if (!kept.whole) return;
  if (kept.events.size() + line.size() > kRecordingLimits.most_bytes) {
    // A recording this long would be refused by the replay: keep nothing more.
    kept.whole = false;
    std::string().swap(kept.events);
    return;
  }
  kept.events += line;
}

void report(std::FILE* err, const char* asked_by, const std::string& path, const char* why) {
  print_message(err, "%s %s: %s", asked_by, path.c_str(), why);
}

void close_recording() {
  if (recording >= 0) ::close(recording);
  recording = -1;
  recording_path.clear();
}

}  // namespace

bool recording_path_usable(const std::string& path, bool overwrite, std::FILE* err) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!overwrite) {
      report(err, "--record", path, "the file exists; add --overwrite to replace it");
      return false;
    }
    if (S_ISDIR(status.st_mode)) errno = EISDIR;
    if (S_ISDIR(status.st_mode) || ::access(path.c_str(), W_OK) != 0) {
      report(err, "--record", path, std::strerror(errno));
      return false;
    }
    return true;
  }
  if (errno != ENOENT) {
    report(err, "--record", path, std::strerror(errno));
    return false;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) {
    report(err, "--record", path, std::strerror(errno));
    return false;
  }
  return true;
}

void remember_starting_settings(const std::optional<SimulationSettings>& settings) {
  kept.starting_settings = settings;
}

void swap_kept_session(KeptSession& other) { std::swap(kept, other); }

bool start_recording(const std::string& path, bool overwrite, std::FILE* err,
                     const char* asked_by) {
  if (!kept.whole) {
    report(err, asked_by, path, "the session is longer than a recording may hold");
    return false;
  }
  // O_EXCL: an existing recording is never replaced by accident, not even one made meanwhile.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  const int file = ::open(path.c_str(), flags, 0644);
  if (file < 0) {
    report(err, asked_by, path,
           errno == EEXIST ? "the file exists; add --overwrite to replace it"
                           : std::strerror(errno));
    return false;
  }
  close_recording();
  recording = file;
  whole_lines_end = 0;
  file_version = kept.version;
  std::string start(kRecordingHeaders[file_version - 1]);
  start += '\n';
  if (kept.starting_settings) start += format_settings(*kept.starting_settings) + '\n';
  if (!append_text(start + kept.events)) {
    report(err, asked_by, path, std::strerror(errno));
    close_recording();
    return false;
  }
  recording_path = path;
  return true;
}

void stop_recording() { close_recording(); }

const std::string& recording_file() { return recording_path; }

void record_event(const InputEvent& event) {
  const std::string line = format_event(event) + '\n';
  const int version = recording_version_of(event);
  if (version > kept.version) kept.version = version;
  keep_session_event(line);
  if (recording < 0) return;
  if (!allow_version(version) || !append_text(line)) {
    const int error = errno;
    const std::string path = recording_path;
    close_recording();
    fail_session("writing the recording %s failed: %s", path.c_str(), std::strerror(error));
  }
}

void forget_session_events() {
  kept.events.clear();
  kept.whole = true;
  kept.version = 1;
}
