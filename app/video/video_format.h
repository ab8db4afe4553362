// The videos the program writes, chosen by the file name's extension: .mp4 (H.264 in yuv420p,
// what browsers and phones play), .webm (VP9) and .gif (a palette fitted to every frame).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct VideoFormat {
  const char* extension;  // ".mp4"
  const char* muxer;      // libavformat's name of the container
  const char* encoder;    // libavcodec's name of the encoder
  const char* codec;      // the codec as users know it, for messages
  bool paletted;          // 256 colours a frame, sides of any length; else yuv420p, even sides
  int most_fps;           // the highest rate players keep; 0: any
};

// The format `path` names by its extension, in any case; null for another extension.
const VideoFormat* video_format_for(std::string_view path);

// Whether the installed libavcodec has the encoder of that name.
bool encoder_installed(const char* name);

// Why no video can be written to `path` at `fps` frames a second (an extension of no format,
// an encoder the installed libraries lack, a rate the format cannot play), or nothing. The
// reason reads after "--video PATH: ". `installed` tells whether an encoder is there.
std::optional<std::string> video_refusal(
    std::string_view path, int fps,
    const std::function<bool(const char*)>& installed = encoder_installed);
