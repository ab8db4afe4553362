// Whose each pointer event is while the panel is shown, and the frame it is handed on at: every
// event reaches its owner, in the order it came, and the panel sees at most one button change
// a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pointer_order.h"

namespace {

// One step of a scenario: an event arriving (over the panel or not, passive or not), or the
// panel's frame ending.
struct Step {
  // Press, Release, Drag and Move become pointer events, Key a key meant for the fluid, and Frame
  // the end of one panel frame. Drag and Move differ only in whether the motion is passive.
  enum { Press, Release, Drag, Move, Key, Frame } what;
  int button_or_key = 0;
  bool over_panel = false;
};

// Only the kind is set, so button_or_key is 0 and over_panel is false; run reads neither for a
// Frame.
constexpr Step frame{Step::Frame};
Step press(int button, bool over_panel) { return {Step::Press, button, over_panel}; }
Step release(int button, bool over_panel) { return {Step::Release, button, over_panel}; }
Step drag(bool over_panel) { return {Step::Drag, 0, over_panel}; }
Step move(bool over_panel) { return {Step::Move, 0, over_panel}; }
Step key(int code) { return {Step::Key, code}; }

// Renders one handed event as owner, action and number. For example, 'P' with a Mouse event of
// button 2 and state 1 gives "P release 2". State 0 reads as a press and any other state as a
// release, and kinds the scenarios never send show as "?".
std::string described(char owner, const InputEvent& event) {
  std::string text(1, owner);
  switch (event.kind) {
    case InputKind::Mouse:
      return text + (event.state == 0 ? " press " : " release ") + std::to_string(event.button);
    case InputKind::Motion:
      return text + " move";
    case InputKind::Key:
      return text + " key " + std::to_string(event.key);
    default:
      return text + " ?";
  }
}

// What each handler got, frame by frame: "|" marks the end of a panel frame; what follows it
// was handed on for the next.
std::vector<std::string> run(const std::vector<Step>& steps) {
  std::vector<std::string> log;
  // Entries from the first handler are marked P and those from the second F, so each log line
  // names who received the event.
  PointerOrder order([&](const InputEvent& e) { log.push_back(described('P', e)); },
                     [&](const InputEvent& e) { log.push_back(described('F', e)); });
  for (const Step& step : steps) {
    // A mouse event with the step's button and the default state. Release sets state to 1, while
    // Drag and Move pass a Motion event instead.
    InputEvent event{.kind = InputKind::Mouse, .button = step.button_or_key};
    switch (step.what) {
      case Step::Press:
        order.take_pointer(event, step.over_panel);
        break;
      case Step::Release:
        event.state = 1;
        order.take_pointer(event, step.over_panel);
        break;
      case Step::Drag:
      case Step::Move:
        // The third argument is true only for Move, so a Drag is motion with a button held and a
        // Move is passive motion.
        order.take_pointer({.kind = InputKind::Motion}, step.over_panel, step.what == Step::Move);
        break;
      case Step::Key:
        order.take_fluid_key({.kind = InputKind::Key, .key = step.button_or_key});
        break;
      case Step::Frame:
        // Logged before panel_frame_done is called. In the second case, "P move" after the first
        // bar is the drag that waited for that frame to end.
        log.push_back("|");
        order.panel_frame_done();
        break;
    }
  }
  return log;
}

using Log = std::vector<std::string>;

}  // namespace

TEST(PointerOrder, EveryEventReachesItsOwnerInTheOrderItCame) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    Log handed;
  } cases[] = {
      {"a click on the fluid with nothing waiting goes at once",
       {press(2, false), release(2, false), frame},
       {"F press 2", "F release 2", "|"}},
      {"a drag over the panel, then at once a click on the fluid: nothing lost, in order",
       {press(0, true), drag(true), release(0, true), press(2, false), release(2, false), frame,
        frame, frame, frame},
       {"P press 0", "|", "P move", "|", "P release 0", "|", "F press 2", "F release 2", "|"}},
      {"a slider dragged off the panel and released: the panel sees it held where it went, "
       "then the release there, then the fluid's click",
       {press(0, true), drag(true), frame, drag(false), release(0, false), move(false),
        press(2, false), release(2, false), frame, frame, frame},
       {"P press 0", "|", "P move", "P move", "|", "P release 0", "|", "P move", "F press 2",
        "F release 2", "|"}},
      {"a press on the fluid holds the pointer for the fluid over the panel",
       {press(0, false), drag(true), release(0, true), press(2, true), frame},
       {"F press 0", "F move", "F release 0", "P press 2", "|"}},
      {"a second button while the panel holds one is the panel's",
       {press(0, true), press(2, false), release(2, false), release(0, false), frame, frame, frame,
        frame},
       {"P press 0", "|", "P press 2", "|", "P release 2", "|", "P release 0", "|"}},
      {"a key for the fluid keeps its place behind a click on a panel button",
       {press(0, true), release(0, true), key('r'), frame, frame},
       {"P press 0", "|", "P release 0", "|", "F key 114"}},
      {"a passive move on the panel does not hold the fluid back",
       {move(true), press(2, false), release(2, false)},
       {"P move", "F press 2", "F release 2"}},
      {"the wheel over the panel is the panel's and holds nothing",
       {press(3, true), release(3, true), press(2, false), frame},
       {"P press 3", "P release 3", "|", "F press 2"}},
  };
  // Each case gets a fresh PointerOrder inside run, so nothing held or waiting carries over; the
  // whole log, bars included, must match in order.
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.steps), c.handed) << c.name;
  }
}

TEST(PointerOrder, HidingThePanelHandsTheFluidItsWaitingEventsAndDropsThePanels) {
  Log log;
  PointerOrder order([&](const InputEvent& e) { log.push_back(described('P', e)); },
                     [&](const InputEvent& e) { log.push_back(described('F', e)); });
  // A press and its release over the panel, then a fluid key. The press goes to the panel at once,
  // while the release and the key wait.
  order.take_pointer({.kind = InputKind::Mouse, .button = 0}, true);
  order.take_pointer({.kind = InputKind::Mouse, .button = 0, .state = 1}, true);
  order.take_fluid_key({.kind = InputKind::Key, .key = 'f'});
  EXPECT_TRUE(order.events_waiting());
  order.hand_all_to_fluid();
  // Hiding drops the panel's waiting release and hands the key 'f' (code 102) to the fluid.
  EXPECT_EQ(log, (Log{"P press 0", "F key 102"}));
  EXPECT_FALSE(order.panel_holds_pointer());
  EXPECT_FALSE(order.events_waiting());
  // Nothing held any more: a press on the fluid is the fluid's at once.
  order.take_pointer({.kind = InputKind::Mouse, .button = 2}, false);
  EXPECT_EQ(log.back(), "F press 2");
}
