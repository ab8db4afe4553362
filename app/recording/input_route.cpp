/*
 * Routes every input event, live or replayed, through handle_input, which records the event before
 * dispatching it on its kind. Live events are stamped with the count of frames drawn. While a
 * replay still has events left, live events are refused unless they are Escape or a reshape to the
 * window's current size. Events posted while a frame is drawn wait in a queue until
 * deliver_posted_input. Replayed events are released by deliver_replayed_events once the frame
 * counter reaches their stamp, and only count_drawn_frame advances that counter.
 */
#include "input_route.h"

#include <cstddef>
#include <utility>

#include "cell_geometry.h"
#include "fluid_state.h"
#include "input.h"
#include "session_recorder.h"
#include "settings_application.h"

namespace {

ReshapeHandler reshape_handler = record_window_size;
std::int64_t frames = 0;
std::vector<InputEvent> replay;
std::vector<InputEvent> posted;
// Index of the first replayed event not yet handled; the replay counts as running while this is
// below replay.size().
std::size_t next_replayed = 0;
bool replaying_now = false;

bool passes_during_replay(const InputEvent& event) {
  if (event.kind == InputKind::Key) return event.key == kEscapeKey;
  // The window's own report of the size it already has changes nothing.
  return event.kind == InputKind::Reshape && event.width == fluid.window_width &&
         event.height == fluid.window_height;
}

}  // namespace

void set_reshape_handler(ReshapeHandler handler) { reshape_handler = handler; }

bool handle_input(const InputEvent& event) {
  // Recorded before it is handled: Escape never returns.
  record_event(event);
  switch (event.kind) {
    case InputKind::Key:
      apply_key(static_cast<unsigned char>(event.key));
      return true;
    case InputKind::Mouse:
      mouse_button_event(event.button, event.state, event.x, event.y);
      return true;
    case InputKind::Motion:
      return mouse_motion_event(event.x, event.y);
    case InputKind::Reshape:
      reshape_handler(event.width, event.height);
      return true;
    case InputKind::Set:
      apply_setting_change(event.setting);
      // The cell size follows the grid: the window's width over N, as a reshape derives it.
      if (event.setting.name == SettingName::Grid) {
        reshape_handler(fluid.window_width, fluid.window_height);
      }
      return true;
  }
  return false;
}

bool handle_live_input(InputEvent event) {
  event.frame = frames;
  if (replay_running() && !passes_during_replay(event)) return false;
  return handle_input(event);
}

void post_live_input(const InputEvent& event) { posted.push_back(event); }

void deliver_posted_input() {
  // Swapped out first: a handler may post again, for the frame after.
  std::vector<InputEvent> due;
  due.swap(posted);
  for (const InputEvent& event : due) handle_live_input(event);
}

bool frame_input_due(bool (*test)(const InputEvent& event)) {
  for (const InputEvent& event : posted) {
    if (test(event)) return true;
  }
  // Only replayed events stamped with at most the current frame count are due, the same test
  // deliver_replayed_events uses. The scan starts at next_replayed, so events already handled are
  // skipped.
  for (std::size_t k = next_replayed; k < replay.size() && replay[k].frame <= frames; ++k) {
    if (test(replay[k])) return true;
  }
  return false;
}

void start_replay(std::vector<InputEvent> events) {
  replay = std::move(events);
  next_replayed = 0;
}

bool replay_running() { return next_replayed < replay.size(); }

void deliver_replayed_events() {
  replaying_now = true;
  while (next_replayed < replay.size() && replay[next_replayed].frame <= frames) {
    // The index is advanced before the handler's body runs, so a handler that asks replay_running
    // already sees this event as taken.
    handle_input(replay[next_replayed++]);
  }
  replaying_now = false;
}

bool handling_replayed_event() { return replaying_now; }

std::int64_t frames_drawn() { return frames; }

void count_drawn_frame() { ++frames; }
