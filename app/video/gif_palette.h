// Paletted frames for a GIF. Each frame gets a palette of its own, fitted to its colours by
// libavfilter (palettegen, paletteuse): the program draws few hues in many shades, which one
// palette for the whole video, or a fixed one, would band.
#pragma once

#include <string>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

class GifPalette {
 public:
  GifPalette() = default;
  GifPalette(const GifPalette&) = delete;
  GifPalette& operator=(const GifPalette&) = delete;
  ~GifPalette();

  // Takes RGB frames of `width` x `height`, `fps` a second. False with the reason in `error`.
  bool open(int width, int height, int fps, std::string& error);
  // Hands in a frame (its pixels are referenced, not taken); null when no more will come.
  // A negative AVERROR on failure.
  int send(AVFrame* rgb);
  // The next paletted frame into `paletted`: 0, or AVERROR(EAGAIN) when it needs more input,
  // AVERROR_EOF after the last, another negative AVERROR on failure.
  int receive(AVFrame* paletted);

 private:
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
};
