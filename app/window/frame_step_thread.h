// The frame step on a thread of its own, so that the window draws the frame before it
// meanwhile (--overlap). One step at a time: whoever begins one waits for it before touching
// the fluid again.
#pragma once

void begin_frame_step_on_thread();
void wait_for_frame_step();
