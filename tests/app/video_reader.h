// A written video read back by the same libraries that wrote it: every frame decoded to RGB,
// with the stream's size and timing, and whether the libraries complained while reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedVideo {
  std::string error;  // empty when the file opened and its stream could be decoded
  std::string codec;  // libavcodec's name of the stream's codec: h264, vp9, gif
  int width = 0;
  int height = 0;
  double frames_per_second = 0;  // from the frames' own timestamps
  std::vector<std::vector<unsigned char>> frames;  // RGB, top row first
  int complaints = 0;  // messages at error level or worse from the libraries while reading
};

DecodedVideo decode_video(const std::string& path);
