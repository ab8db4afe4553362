#include "video_recorder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "frame_queue.h"
#include "program_messages.h"
#include "session_failure.h"
#include "video_encoder.h"
#include "video_file.h"
#include "video_format.h"

namespace {

// Frames that may wait for the encoder: enough to ride out an uneven frame or two, few enough
// that the largest pictures (48 MiB each) stay within reason.
constexpr std::size_t kQueuedFrames = 4;

struct Recording {
  Recording(std::string video_path, const VideoFormat& format, int fps,
            std::unique_ptr<VideoFile> file)
      : path(std::move(video_path)), encoder(format, fps, std::move(file)) {}

  const std::string path;
  FrameQueue queue{kQueuedFrames};
  VideoEncoder encoder;  // the encoder thread's alone until it is joined
  std::atomic<std::int64_t> encoded{0};
  bool ended_whole = false;
  std::thread thread;
};

std::unique_ptr<Recording> recording;

void encode_frames(Recording& video) {
  RgbFrame frame;
  while (video.queue.pop(frame)) {
    if (!video.encoder.add(frame)) {
      // Nothing more can be written: the frame loop learns of it at its next frame.
      video.queue.stop_consuming();
      break;
    }
    video.encoded.fetch_add(1, std::memory_order_relaxed);
  }
  video.ended_whole = video.encoder.finish();
}

std::unique_ptr<Recording> join_encoder_thread() {
  std::unique_ptr<Recording> video = std::move(recording);
  video->queue.finish();
  video->thread.join();
  return video;
}

// Ends the video; why writing it failed, or nothing when it ended whole.
std::optional<std::string> end_video() {
  const std::unique_ptr<Recording> video = join_encoder_thread();
  if (video->ended_whole) {
    if (video->encoder.frames_added() == 0) {
      std::remove(video->path.c_str());
      print_message(stderr, "--video %s: no frame was drawn, so no video was written",
                    video->path.c_str());
    }
    return std::nullopt;
  }
  return video->encoder.failure();
}

void stop_video_when_exiting() {
  if (!video_recording()) return;
  const std::string path = recording->path;
  const std::optional<std::string> failure = end_video();
  // A session that failed already has said so, and ends with status 1 anyway.
  if (failure && !session_failed()) {
    fail_session_while_exiting("writing the video %s failed: %s", path.c_str(),
                               failure->c_str());
  }
}

}  // namespace

bool start_video(const std::string& path, int fps, bool overwrite, std::FILE* err) {
  const VideoFormat* format = video_format_for(path);
  if (const std::optional<std::string> refusal = video_refusal(path, fps)) {
    print_message(err, "--video %s: %s", path.c_str(), refusal->c_str());
    return false;
  }
  // The libraries' own log would speak past the program's one-line messages.
  av_log_set_level(AV_LOG_QUIET);
  std::string error;
  std::unique_ptr<VideoFile> file = VideoFile::create(path, overwrite, error);
  if (file == nullptr) {
    print_message(err, "--video %s: %s", path.c_str(), error.c_str());
    return false;
  }
  recording = std::make_unique<Recording>(path, *format, fps, std::move(file));
  recording->thread = std::thread(encode_frames, std::ref(*recording));
  return true;
}

bool video_recording() { return recording != nullptr; }

std::string video_file() { return recording != nullptr ? recording->path : std::string(); }

void hand_video_frame(int width, int height, const unsigned char* rgb) {
  if (recording == nullptr || recording->queue.push(width, height, rgb)) return;
  const std::string path = recording->path;
  const std::string failure = end_video().value_or("");
  fail_session("writing the video %s failed: %s", path.c_str(), failure.c_str());
}

std::int64_t video_frames_encoded() {
  return recording == nullptr ? 0 : recording->encoded.load(std::memory_order_relaxed);
}

bool stop_video(std::FILE* err) {
  if (!video_recording()) return true;
  const std::string path = recording->path;
  const std::optional<std::string> failure = end_video();
  if (failure) print_message(err, "writing the video %s failed: %s", path.c_str(), failure->c_str());
  return !failure;
}

void abandon_video() {
  if (!video_recording()) return;
  std::remove(join_encoder_thread()->path.c_str());
}

void stop_video_at_exit() {
  static const bool registered = std::atexit(stop_video_when_exiting) == 0;
  (void)registered;
}
