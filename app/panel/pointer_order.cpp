#include "pointer_order.h"

#include <utility>

namespace {

// GLUT's left, middle and right buttons are held; higher numbers are the wheel's steps and
// extra buttons, which come as a press and a release at once.
unsigned held_bit(const InputEvent& event) {
  return event.kind == InputKind::Mouse && event.button >= 0 && event.button <= 2
             ? 1u << event.button
             : 0u;
}

bool is_press(const InputEvent& event) { return event.kind == InputKind::Mouse && event.state == 0; }

}  // namespace

PointerOrder::PointerOrder(Handler to_panel, Handler to_fluid)
    : to_panel_(std::move(to_panel)), to_fluid_(std::move(to_fluid)) {}

PointerOwner PointerOrder::owner_of(const InputEvent& event, bool over_panel, bool passive) {
  // The fluid never uses a move without a button.
  if (passive) return PointerOwner::Panel;
  const unsigned bit = held_bit(event);
  if (bit != 0 && !is_press(event)) {
    // A release goes where its press went.
    if (panel_buttons_ & bit) {
      panel_buttons_ &= ~bit;
      return PointerOwner::Panel;
    }
    if (fluid_buttons_ & bit) {
      fluid_buttons_ &= ~bit;
      return PointerOwner::Fluid;
    }
  }
  PointerOwner owner = over_panel ? PointerOwner::Panel : PointerOwner::Fluid;
  if (panel_buttons_ != 0) owner = PointerOwner::Panel;
  else if (fluid_buttons_ != 0) owner = PointerOwner::Fluid;
  if (bit != 0 && is_press(event)) {
    (owner == PointerOwner::Panel ? panel_buttons_ : fluid_buttons_) |= bit;
  }
  return owner;
}

bool PointerOrder::try_hand_on(const Waiting& waiting) {
  if (waiting.owner == PointerOwner::Fluid) {
    if (frame_has_panel_input_) return false;
    to_fluid_(waiting.event);
    return true;
  }
  // After a press or release the panel must see the pointer where the button changed; and a
  // release, the button held where the drag before it went, or a slider would not follow it.
  const bool changes_button = held_bit(waiting.event) != 0;
  const bool releases = changes_button && !is_press(waiting.event);
  if (frame_has_button_change_ || (releases && frame_has_drag_)) return false;
  to_panel_(waiting.event);
  if (!waiting.passive) frame_has_panel_input_ = true;
  if (waiting.event.kind == InputKind::Motion && !waiting.passive) frame_has_drag_ = true;
  if (changes_button) frame_has_button_change_ = true;
  return true;
}

void PointerOrder::hand_on_or_wait(const Waiting& waiting) {
  if (!waiting_.empty() || !try_hand_on(waiting)) waiting_.push_back(waiting);
}

PointerOwner PointerOrder::take_pointer(const InputEvent& event, bool over_panel, bool passive) {
  const PointerOwner owner = owner_of(event, over_panel, passive);
  hand_on_or_wait({event, owner, passive});
  return owner;
}

void PointerOrder::take_fluid_key(const InputEvent& event) {
  hand_on_or_wait({event, PointerOwner::Fluid, false});
}

void PointerOrder::panel_frame_done() {
  frame_has_button_change_ = false;
  frame_has_drag_ = false;
  frame_has_panel_input_ = false;
  while (!waiting_.empty() && try_hand_on(waiting_.front())) waiting_.pop_front();
}

void PointerOrder::hand_all_to_fluid() {
  std::deque<Waiting> due;
  due.swap(waiting_);
  for (const Waiting& waiting : due) {
    if (waiting.owner == PointerOwner::Fluid) to_fluid_(waiting.event);
  }
  panel_buttons_ = 0;
  fluid_buttons_ = 0;
  frame_has_button_change_ = false;
  frame_has_drag_ = false;
  frame_has_panel_input_ = false;
}
