#include "recording_calls.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <variant>

#include "captured_messages.h"
#include "field_checksum.h"
#include "fluid_state.h"
#include "recording_format.h"
#include "session_recorder.h"

namespace {

std::string refusal(const std::string& path, const std::string& what) {
  return "save_recording " + path + ": " + what;
}

// Beside the target, so that placing it is a rename within one folder.
std::string unfinished_path(const std::string& path) {
  static std::atomic<unsigned> count{0};
  return path + "." + std::to_string(::getpid()) + "-" + std::to_string(count++) + ".partial";
}

// What a replay of the recording at `path` leaves, checked as a fresh session.
std::uint64_t replayed_checksum(const std::string& path) {
  LoadedRecording loaded = load_recording(path, {});
  SimulationSession replayed(loaded.settings, 0);
  return replayed.run([&] {
    if (std::FILE* nowhere = std::fopen("/dev/null", "w")) {
      replayed.send_dumps_to(nowhere);
      replayed.start_replay(std::move(loaded.events));
      replay_to_end(replayed);
      std::fclose(nowhere);
    } else {
      replayed.start_replay(std::move(loaded.events));
      replay_to_end(replayed);
    }
    return field_checksum();
  });
}

}  // namespace

LoadedRecording load_recording(const std::string& path, const ChosenSettings& chosen) {
  ParsedRecording parsed = read_recording(path);
  if (auto* fault = std::get_if<std::string>(&parsed)) throw std::invalid_argument(*fault);
  Recording& recording = std::get<Recording>(parsed);
  auto settled = settle_settings(chosen, recording.settings, path);
  if (auto* fault = std::get_if<std::string>(&settled)) throw std::invalid_argument(*fault);
  return {std::get<SimulationSettings>(settled), std::move(recording.events)};
}

void replay_to_end(SimulationSession& session) {
  while (session.replay_running()) session.run_frames(1);
}

void save_recording(SimulationSession& session, const std::string& path, bool overwrite) {
  const std::string unfinished = unfinished_path(path);
  const std::uint64_t expected = session.run([&] {
    if (!session.unrecorded_change().empty()) {
      throw std::invalid_argument(refusal(path, session.unrecorded_change() +
                                  " changed the fields outside any event a recording holds"));
    }
    CapturedMessages messages;
    if (!start_recording(unfinished, false, messages.stream(), "save_recording")) {
      // The fault is the folder's, and the file the script named is the one to report.
      std::string text = messages.text();
      if (const auto at = text.find(unfinished); at != std::string::npos) {
        text.replace(at, unfinished.size(), path);
      }
      throw std::invalid_argument(text);
    }
    stop_recording();
    if (!session.ended()) {
      // The program's replay runs until the frame of its last event: an Escape here ends it
      // after exactly the frames this session ran.
      const InputEvent escape{.frame = session.frames(), .kind = InputKind::Key,
                              .key = kEscapeKey, .x = fluid.mouse_x, .y = fluid.mouse_y};
      std::ofstream file(unfinished, std::ios::app);
      file << format_event(escape) << '\n';
      if (!file.flush()) {
        ::unlink(unfinished.c_str());
        throw std::invalid_argument(refusal(path, std::strerror(errno)));
      }
    }
    return field_checksum();
  });
  try {
    if (replayed_checksum(unfinished) != expected) {
      throw std::invalid_argument(refusal(path, "the fields were written through arrays, "
                                  "which no event of a recording holds"));
    }
  } catch (...) {
    ::unlink(unfinished.c_str());
    throw;
  }
  // Placed whole or not at all; without `overwrite` an existing file is never replaced, even
  // one made meanwhile.
  const int placed = overwrite ? std::rename(unfinished.c_str(), path.c_str())
                               : ::link(unfinished.c_str(), path.c_str());
  const int error = errno;
  if (placed != 0 || !overwrite) ::unlink(unfinished.c_str());
  if (placed != 0) {
    throw std::invalid_argument(refusal(path, error == EEXIST
        ? "the file exists; pass overwrite=True to replace it" : std::strerror(error)));
  }
}
