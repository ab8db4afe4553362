// The pointer and the keys around the control panel, as quick as a user's hand and on a busy
// machine: every click on the fluid reaches it and the recording, a slider ends where it was
// released, and Escape quits wherever the panel has been moved.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "busy_core.h"
#include "panel_layout.h"
#include "session_fixture.h"
#include "x_session.h"

using namespace std::chrono_literals;

namespace {

// The value of the last "set dt" line of `text` before `before`.
std::string last_dt_before(const std::string& text, std::size_t before) {
  const std::size_t at = text.rfind(" set dt ", before);
  if (at == std::string::npos) return "";
  const std::size_t start = at + 8;
  return text.substr(start, text.find('\n', start) - start);
}

std::string line_of(int button, int state, int x, int y) {
  return " mouse " + std::to_string(button) + " " + std::to_string(state) + " " +
         std::to_string(x) + " " + std::to_string(y) + "\n";
}

TEST_F(Session, QuickInputAroundThePanelReachesTheFluidInOrderOnABusyMachine) {
  ASSERT_TRUE(start_xvfb());
  const BusyCore busy;
  ASSERT_TRUE(busy.running());
  const std::string recording = dir_ + "/quick.rec";
  ChildProcess program;
  XClient x;
  ASSERT_NO_FATAL_FAILURE(start_in_window(
      program, x, {"--panel", "--draw=layers", "--record", recording, "--checksum"}));
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));

  const int slider_x = kTimeStepSlider[0], slider_y = kTimeStepSlider[1];
  constexpr int kRounds = 4;
  // Each sequence waits for one frame at the moment the panel has seen a press but not yet its
  // release, where a click on the fluid used to be taken for the panel's.
  for (int round = 0; round < kRounds; ++round) {
    const int fluid_x = 330 + 20 * round;
    // A slider dragged and released, then at once a click on the fluid.
    x.move_pointer(slider_x, slider_y);
    x.press_button(1);
    x.move_pointer(slider_x + 10 + 5 * round, slider_y);
    ASSERT_TRUE(x.wait_for_frames(1));
    x.release_button(1);
    x.click(3, fluid_x, 300);
    // A drag over the panel's text, then at once a click on the fluid.
    x.move_pointer(kPanelText[0], kPanelText[1]);
    x.press_button(1);
    x.move_pointer(kPanelText[0] + 30, kPanelText[1] + 20);
    ASSERT_TRUE(x.wait_for_frames(1));
    x.release_button(1);
    x.click(3, fluid_x, 200);
    // A click on the slider, then at once a drag on the fluid.
    x.click(1, slider_x + 5, slider_y);
    ASSERT_TRUE(x.wait_for_frames(1));
    x.move_pointer(fluid_x, 420);
    x.press_button(1);
    x.move_pointer(fluid_x + 8, 430);
    x.release_button(1);
  }
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  // The first round's slider drag again, slowly: the value a release there gives.
  x.move_pointer(slider_x, slider_y);
  x.press_button(1);
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  x.move_pointer(slider_x + 10, slider_y);
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  x.release_button(1);
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  // The panel moved to the right half, under the pointer: Escape still quits.
  x.move_pointer(kPanelTitle[0], kPanelTitle[1]);
  x.press_button(1);
  x.move_pointer(kPanelTitle[0] + 150, kPanelTitle[1] + 100);
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  x.move_pointer(kPanelTitle[0] + 300, kPanelTitle[1] + 200);
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  x.release_button(1);
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  x.move_pointer(kPanelTitle[0] + 300, kPanelTitle[1] + 220);
  x.type_escape();
  const std::string live = checksum_at_end(program, 0);
  ASSERT_FALSE(live.empty()) << read_file(dir_ + "/live.out");

  const std::string text = read_file(recording);
  for (int round = 0; round < kRounds; ++round) {
    const int fluid_x = 330 + 20 * round;
    SCOPED_TRACE("round " + std::to_string(round));
    for (const int y : {300, 200}) {
      EXPECT_NE(text.find(line_of(2, 0, fluid_x, y)), std::string::npos) << text;
      EXPECT_NE(text.find(line_of(2, 1, fluid_x, y)), std::string::npos) << text;
    }
    EXPECT_NE(text.find(line_of(0, 0, fluid_x, 420)), std::string::npos) << text;
    EXPECT_NE(text.find(line_of(0, 1, fluid_x + 8, 430)), std::string::npos) << text;
  }
  // The slider never followed the pointer out to the fluid: the first round's value is the
  // value of the same release made slowly.
  const std::size_t first_click = text.find(line_of(2, 0, 330, 300));
  ASSERT_NE(first_click, std::string::npos);
  EXPECT_EQ(last_dt_before(text, first_click), last_dt_before(text, text.size())) << text;
  // Nothing on the panel reached the fluid.
  EXPECT_EQ(text.find(line_of(0, 0, slider_x, slider_y)), std::string::npos) << text;
  EXPECT_EQ(text.find(" motion " + std::to_string(kPanelText[0] + 30)), std::string::npos);

  expect_replays_reach(recording, live);
}

}  // namespace
