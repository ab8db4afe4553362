// One video being written: drawn frames in, placed on the video's canvas, converted for the
// encoder, encoded and put into the container, through libavcodec's send/receive interface.
// Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frame_placement.h"
#include "frame_queue.h"
#include "gif_palette.h"
#include "video_file.h"
#include "video_format.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

class VideoEncoder {
 public:
  VideoEncoder(const VideoFormat& format, int fps, std::unique_ptr<VideoFile> file);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Adds `frame` as the video's next frame; the first one sets the video's size. False once
  // something failed (failure() says what); later frames are then ignored.
  bool add(const RgbFrame& frame);

  // Encodes what the encoder still holds, writes the container's end and closes the file.
  // After a failure, cuts the file back to where it last ended whole, so that it plays up to
  // there. False when anything failed. A video that never had a frame is left empty.
  bool finish();

  const std::string& failure() const { return failure_; }
  std::int64_t frames_added() const { return frames_added_; }

 private:
  bool open(FrameSize first);
  bool set_up_encoder();
  void place_on_canvas(const RgbFrame& frame);
  bool encode(AVFrame* frame);
  bool write_packets();
  bool fail(const std::string& what, int error);

  const VideoFormat& format_;
  const int fps_;
  std::unique_ptr<VideoFile> file_;
  std::string failure_;
  std::int64_t frames_added_ = 0;
  std::int64_t packets_written_ = 0;

  FrameSize first_, video_;
  PixelRect placed_;  // where the last frame went: the canvas is cleared when that changes
  AVFormatContext* container_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* canvas_ = nullptr;   // RGB, top row first, the video's size
  AVFrame* encoded_ = nullptr;  // the encoder's pixel format
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;     // a frame of another size onto the canvas
  SwsContext* to_encoder_ = nullptr;  // the canvas to yuv420p
  GifPalette palette_;
};
