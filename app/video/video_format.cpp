/*
 * Maps a path's extension to one of three fixed formats and says, before any file is made, why a
 * video cannot be written. video_refusal checks in order a known extension, an installed encoder,
 * then the format's frame-rate cap, and returns the first reason found. The encoder check is a
 * parameter, so a caller can replace the libavcodec lookup.
 */
#include "video_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cctype>

namespace {

// GIF delays are whole hundredths of a second, and browsers play a delay of one hundredth as
// ten: past 50 frames a second some frames would stand ten times too long.
constexpr int kMostGifFps = 50;

// Searched in this order, the first match winning; a most_fps of 0 means no cap on the rate.
const VideoFormat kFormats[] = {
    {".mp4", "mp4", "libx264", "H.264", false, 0},
    {".webm", "webm", "libvpx-vp9", "VP9", false, 0},
    {".gif", "gif", "gif", "GIF", true, kMostGifFps},
};

// Compares only the last end.size() characters, each through tolower, so ".MP4" matches ".mp4"; a
// text shorter than the extension never matches.
bool ends_with_any_case(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         std::equal(end.begin(), end.end(), text.end() - end.size(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

const VideoFormat* video_format_for(std::string_view path) {
  for (const VideoFormat& format : kFormats) {
    if (ends_with_any_case(path, format.extension)) return &format;
  }
  return nullptr;
}

bool encoder_installed(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

std::optional<std::string> video_refusal(std::string_view path, int fps,
                                         const std::function<bool(const char*)>& installed) {
  const VideoFormat* format = video_format_for(path);
  if (format == nullptr) return "expected a name ending in .mp4, .webm or .gif";
  if (!installed(format->encoder)) {
    return std::string("the installed libavcodec has no ") + format->codec + " encoder (" +
           format->encoder + "); choose another of .mp4, .webm and .gif";
  }
  // Only the GIF entry has a cap: at fps 60 against most_fps 50 the message asks for --video-fps
  // 50 or less.
  if (format->most_fps != 0 && fps > format->most_fps) {
    return std::string("a ") + format->codec + " plays at most " +
           std::to_string(format->most_fps) + " frames a second; give --video-fps " +
           std::to_string(format->most_fps) + " or less";
  }
  return std::nullopt;
}
