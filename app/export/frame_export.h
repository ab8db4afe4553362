// What leaves the program from a drawn frame: its PNG picture when one is due (--png) and its
// frame of the video being recorded, both from one read-back of the frame just drawn, before
// it is shown. Within the picture limit only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether drawn frames go anywhere but the window: pictures, or a video.
bool frame_export_on();

// After a frame has been drawn into the current GL framebuffer, counted from 1 with this one.
void export_drawn_frame(std::int64_t frames_drawn_with_this_one);

// Reads the frame just drawn into `rgb`: the window's height in rows of RGB pixels, bottom row
// first. False when it has no pixels or is beyond the picture limit.
bool read_drawn_frame(std::vector<unsigned char>& rgb);

// Writes the frame just drawn to `path` as one picture, as --png would (the panel's "Save
// picture"). On failure returns false with the reason in `error`; the session goes on.
bool save_drawn_frame(const std::string& path, std::string& error);
