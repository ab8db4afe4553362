#include "run_frame.h"

#include "frame_step.h"
#include "input_route.h"
#include "session_interrupt.h"

void deliver_frame_input() {
  if (session_interrupted()) end_interrupted_session();
  deliver_replayed_events();
  deliver_posted_input();
}

void run_frame(FrameDrawing draw_and_show) {
  deliver_frame_input();
  // Time advances only here, so the step rate is the frame rate.
  frame_step();
  if (draw_and_show != nullptr) draw_and_show();
  count_drawn_frame();
}
