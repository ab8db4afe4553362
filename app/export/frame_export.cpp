/*
 * Reads the frame just drawn back from OpenGL into one buffer, which then feeds the due picture,
 * the video, or a single saved PNG. export_drawn_frame skips the read-back when no picture is due
 * and no video is recording.
 */
#include "frame_export.h"

#include <GL/gl.h>

#include <vector>

#include "fluid_state.h"
#include "picture_export.h"
#include "png_file.h"
#include "video_recorder.h"

namespace {

std::vector<unsigned char> pixels;  // kept between frames: no allocation once it has its size

}  // namespace

bool read_drawn_frame(std::vector<unsigned char>& rgb) {
  const int width = fluid.window_width;
  const int height = fluid.window_height;
  // The size limit is checked before resizing, so an oversized window allocates nothing.
  if (width <= 0 || height <= 0 || !picture_size_allowed(width, height)) return false;
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // Rows are packed with no padding to fit width * 3 bytes; at the default alignment of 4, a
  // 5-pixel row of 15 bytes would take 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return true;
}

bool frame_export_on() { return picture_export_on() || video_recording(); }

void export_drawn_frame(std::int64_t frames_drawn_with_this_one) {
  const bool picture = picture_due(frames_drawn_with_this_one);
  const bool video = video_recording();
  if ((!picture && !video) || !read_drawn_frame(pixels)) return;
  const int width = fluid.window_width;
  const int height = fluid.window_height;
  // The picture and the video take the same pixels from this one read-back.
  if (picture) write_picture(frames_drawn_with_this_one, width, height, pixels.data());
  if (video) hand_video_frame(width, height, pixels.data());
}

bool save_drawn_frame(const std::string& path, std::string& error) {
  if (!read_drawn_frame(pixels)) {
    error = "the window has no picture of the fields to save at this size";
    return false;
  }
  return write_png_file(path, fluid.window_width, fluid.window_height, pixels.data(), error);
}
