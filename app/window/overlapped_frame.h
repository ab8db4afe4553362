// The window's frame with --overlap: the step of frame k + 1 runs on its own thread while
// frame k is drawn from a copy of what it shows. Input that comes meanwhile waits for the next
// frame's start and is recorded there, so that a frame without overlap, replaying it, handles
// it before the same step.
#pragma once

#include <cstdint>

#include "run_frame.h"

// True while a step has begun whose frame is not counted yet: the fluid is the step's, and
// live input must be posted to the next frame's start.
bool overlapped_step_pending();

// One frame of the window, overlapped or not.
void run_window_frame(FrameDrawing draw_and_show);

// The number of the picture being drawn, counted from 1 as --png numbers them.
std::int64_t picture_being_drawn();
