// The frame step on a thread of its own, so that the window draws the frame before it
// meanwhile (--overlap). One step at a time: whoever begins one waits for it before touching
// the fluid again. A step that fails there (its line printed) ends the program from the thread
// that waits for it, with the step's status, as the step would without the thread.
#pragma once

void begin_frame_step_on_thread();
void wait_for_frame_step();
