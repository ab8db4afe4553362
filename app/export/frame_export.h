// What leaves the program from a drawn frame: its PNG picture when one is due (--png) and its
// frame of the video being recorded, both from one read-back of the frame just drawn, before
// it is shown. Within the picture limit only.
#pragma once

#include <cstdint>

// Whether drawn frames go anywhere but the window: pictures, or a video.
bool frame_export_on();

// After a frame has been drawn into the current GL framebuffer, counted from 1 with this one.
void export_drawn_frame(std::int64_t frames_drawn_with_this_one);
