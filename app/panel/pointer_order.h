// Which of the control panel and the fluid each pointer event belongs to, and when it is handed
// on, decided from the events in the order they came rather than from what the panel last drew:
// a press over the panel holds the pointer for the panel until its own release arrives,
// whatever the frame; a press elsewhere while the panel holds nothing is the fluid's.
//
// The panel reads the buttons and the pointer once a frame, so it is handed at most one button
// change a frame, after the moves before it (a release after a drag waits for a frame of its
// own, so that the panel sees where the button went while held); what comes later waits for
// the next frame. An event
// of the fluid's behind a panel event waits until the panel's frame has seen that event and
// its actions are posted, so that the fluid's input keeps its place among the panel's.
#pragma once

#include <deque>
#include <functional>

#include "input_event.h"

enum class PointerOwner { Panel, Fluid };

class PointerOrder {
 public:
  using Handler = std::function<void(const InputEvent&)>;
  // `to_panel` gets Mouse and Motion events; `to_fluid` gets what the fluid takes, in order.
  PointerOrder(Handler to_panel, Handler to_fluid);

  // A press, release or wheel (Mouse), a drag (Motion) or, with `passive`, a move with no
  // button held, which only the panel follows. `over_panel`: the event's own position is on the
  // panel (or a list of it is open). Returns whose it is.
  PointerOwner take_pointer(const InputEvent& event, bool over_panel, bool passive = false);
  // A key for the fluid: it keeps its place behind the pointer events before it.
  void take_fluid_key(const InputEvent& event);

  // The panel's frame has run: what it was handed is seen and its actions are posted, so the
  // next frame's events may follow.
  void panel_frame_done();
  // The panel is hidden: the fluid's waiting events are handed on in order, the panel's
  // dropped, and nothing is held any more.
  void hand_all_to_fluid();

  bool panel_holds_pointer() const { return panel_buttons_ != 0; }
  bool events_waiting() const { return !waiting_.empty(); }

 private:
  struct Waiting {
    InputEvent event;
    PointerOwner owner;
    bool passive;
  };
  PointerOwner owner_of(const InputEvent& event, bool over_panel, bool passive);
  // Hands `waiting` on if this frame allows it; false when it must wait.
  bool try_hand_on(const Waiting& waiting);
  void hand_on_or_wait(const Waiting& waiting);

  Handler to_panel_;
  Handler to_fluid_;
  unsigned panel_buttons_ = 0;  // held down after a press the panel took, one bit a button
  unsigned fluid_buttons_ = 0;
  bool frame_has_button_change_ = false;  // the panel's next frame has a press or release
  bool frame_has_panel_input_ = false;    // ... or a drag or wheel that may act
  bool frame_has_drag_ = false;           // ... or a drag, which a release must not follow
  std::deque<Waiting> waiting_;
};
