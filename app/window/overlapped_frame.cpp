#include "overlapped_frame.h"

#include "frame_overlap.h"
#include "frame_step_thread.h"
#include "input_route.h"
#include "session_interrupt.h"
#include "shown_fluid.h"
#include "step_settings.h"

namespace {

bool step_pending = false;
bool frame_counted_before_drawing = false;

// Input after which the frame before it can no longer be drawn as it was: a new grid or
// drawing lays the views out anew, and Escape ends the session before any drawing.
bool changes_layout_or_ends(const InputEvent& event) {
  if (event.kind == InputKind::Key) return event.key == kEscapeKey;
  if (event.kind == InputKind::Reshape) return true;
  return event.kind == InputKind::Set &&
         (event.setting.name == SettingName::Grid || event.setting.name == SettingName::Draw);
}

void draw_counted_frame(FrameDrawing draw_and_show) {
  if (draw_and_show == nullptr) return;
  frame_counted_before_drawing = true;
  draw_and_show();
  frame_counted_before_drawing = false;
}

void run_overlapped_frame(FrameDrawing draw_and_show) {
  if (!step_pending) {
    deliver_frame_input();
    begin_frame_step_on_thread();
  }
  wait_for_frame_step();
  step_pending = false;
  count_drawn_frame();
  // The next frame's input is handled after this frame is drawn, with no step beside it; so is
  // a paused frame's, whose step will do nothing unless its input asks for one, and which then
  // needs no copy of the fluid.
  const bool paused = fluid.run_simulation == 0 && fluid.step_once == 0;
  if (!frame_overlap_on() || session_interrupted() || paused ||
      frame_input_due(changes_layout_or_ends)) {
    draw_counted_frame(draw_and_show);
    if (!frame_overlap_on()) return;
    deliver_frame_input();
    begin_frame_step_on_thread();
    step_pending = true;
    return;
  }
  show_copy_of_fluid();
  deliver_frame_input();
  begin_frame_step_on_thread();
  step_pending = true;
  draw_counted_frame(draw_and_show);
  show_live_fluid();
}

}  // namespace

bool overlapped_step_pending() { return step_pending; }

void run_window_frame(FrameDrawing draw_and_show) {
  setStepsBesideDrawing(frame_overlap_on());
  // A step begun before the overlap was turned off still finishes its frame.
  if (frame_overlap_on() || step_pending) {
    run_overlapped_frame(draw_and_show);
  } else {
    run_frame(draw_and_show);
  }
}

std::int64_t picture_being_drawn() {
  return frame_counted_before_drawing ? frames_drawn() : frames_drawn() + 1;
}
