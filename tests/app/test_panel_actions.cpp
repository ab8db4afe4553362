// The control panel's actions without a window: each becomes the event its key or setting
// makes, handled at the next frame's start, recorded, and leaves the state that key leaves.
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>

#include "cell_geometry.h"
#include "frame_overlap.h"
#include "fresh_fluid.h"
#include "input_route.h"
#include "panel_actions.h"
#include "panel_readings.h"
#include "recording_format.h"
#include "session_recorder.h"
#include "settings_application.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words after the frame of a recording's last line.
std::string last_event(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  const std::string line = text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
  return line.substr(line.find(' ') + 1);
}

class PanelActions : public FreshFluid {
 protected:
  void SetUp() override {
    FreshFluid::SetUp();
    set_view_drawing(ViewDrawing::Cells);
    set_reshape_handler(record_window_size);
    forget_session_events();
    path_ = (std::filesystem::temp_directory_path() /
             ("velmar-panel-" + std::to_string(::getpid()) + ".rec"))
                .string();
    remember_starting_settings(std::nullopt);
    ASSERT_TRUE(start_recording(path_, true));
  }
  void TearDown() override {
    stop_recording();
    std::filesystem::remove(path_);
  }
  // The next frame's start: posted events are handled there.
  std::string next_frame() {
    deliver_posted_input();
    count_drawn_frame();
    return read_file(path_);
  }
  std::string path_;
};

TEST_F(PanelActions, EachControlIsRecordedAsItsKeyOrSettingAndActsAsIt) {
  fluid.mouse_x = 30;
  fluid.mouse_y = 40;
  const struct {
    void (*act)();
    std::string recorded;
    bool (*holds)();
  } cases[] = {
      {[] { press_key_from_panel('v'); }, "key 118 30 40", [] { return fluid.show_velocity == 1; }},
      {[] { press_key_from_panel('s'); }, "key 115 30 40", [] { return fluid.run_simulation == 0; }},
      {[] { press_key_from_panel(' '); }, "key 32 30 40", [] { return fluid.step_once == 1; }},
      {[] { press_key_from_panel('B'); }, "key 66 30 40", [] { return fluid.paint_obstacles == 1; }},
      {[] { press_key_from_panel('f'); }, "key 102 30 40",
       [] { return fluid.dens_prev[IX(1, 64)] == 504.0f; }},
      {[] { change_setting_from_panel({.name = SettingName::Dt, .rate = 0.1f}); }, "set dt 0.1",
       [] { return fluid.dt == 0.1f; }},
      {[] { (void)change_setting_from_text(SettingName::Visc, "1e-3"); }, "set visc 0.001",
       [] { return fluid.visc == 0.001f; }},
      {[] { change_setting_from_panel({.name = SettingName::Draw, .drawing = ViewDrawing::Smooth}); },
       "set draw smooth", [] { return view_drawing() == ViewDrawing::Smooth; }},
      {[] { change_setting_from_panel({.name = SettingName::Overlap, .on = true}); },
       "set overlap on", [] { return frame_overlap_on(); }},
      // A new grid clears everything at its size; the cell size follows the window's width.
      {[] { change_setting_from_panel({.name = SettingName::Grid, .grid = 254}); },
       "set grid 254", [] {
         return fluid.N == 254 && fluid.dens.size() == 256u * 256u && fluid.dens_prev[IX(1, 64)] == 0.0f &&
                fluid.cell_size == 2.0f && fluid.source_column == 128 && fluid.show_velocity == 1;
       }},
  };
  for (const auto& [act, recorded, holds] : cases) {
    SCOPED_TRACE(recorded);
    act();
    EXPECT_FALSE(holds()) << "nothing happens before the next frame";
    const std::string text = next_frame();
    EXPECT_EQ(last_event(text), recorded);
    EXPECT_TRUE(holds());
  }
  set_frame_overlap(false);
  const std::string text = read_file(path_);
  EXPECT_EQ(text.rfind("velmar-recording 3\n", 0), 0u) << "upgraded again at set overlap";
  const ParsedRecording parsed = parse_recording(text, "panel.rec");
  ASSERT_TRUE(std::holds_alternative<Recording>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<Recording>(parsed).events.size(), std::size(cases));
}

// A value the option would refuse, or the value the setting has, changes and records nothing.
TEST_F(PanelActions, ARefusedOrUnchangedSettingLeavesEverythingAsItWas) {
  EXPECT_EQ(change_setting_from_text(SettingName::Dt, "0"),
            "dt: expected a finite decimal number greater than 0, found \"0\"");
  EXPECT_EQ(change_setting_from_text(SettingName::Diff, "-1"),
            "diff: expected a finite decimal number, 0 or more, found \"-1\"");
  EXPECT_EQ(change_setting_from_text(SettingName::Grid, "100").value_or("").substr(0, 20),
            "grid: expected N fro");
  EXPECT_EQ(change_setting_from_text(SettingName::Diff, "0.5"), std::nullopt);
  change_setting_from_panel({.name = SettingName::Grid, .grid = fluid.N});
  EXPECT_EQ(next_frame(), "velmar-recording 1\n");
  EXPECT_EQ(fluid.dt, kDefaultDt);
  EXPECT_EQ(fluid.diff, kDefaultDiff);
}

// A recording started while the session runs holds the session from its start, settings line
// and set events included, and goes on with every event after.
TEST_F(PanelActions, ARecordingStartedLaterHoldsTheWholeSession) {
  stop_recording();
  remember_starting_settings(SimulationSettings{.grid = 62});
  press_key_from_panel('g');
  change_setting_from_panel({.name = SettingName::Dt, .rate = 0.5f});
  next_frame();
  const std::string later = path_ + ".later";
  EXPECT_EQ(start_recording_from_panel(later, false), std::nullopt);
  // Neither a second recording nor a video over the file being written.
  const std::filesystem::path same = std::filesystem::path(later).parent_path() / "." /
                                    std::filesystem::path(later).filename();
  EXPECT_NE(start_recording_from_panel(same.string(), true).value_or("").find(
                "the session reads or writes that file (the recording " + later + ")"),
            std::string::npos);
  EXPECT_NE(start_video_from_panel(later, true).value_or("").find("the session reads"),
            std::string::npos);
  EXPECT_TRUE(start_video_from_panel(path_ + ".avi", false).has_value()) << "refused, said why";
  press_key_from_panel('d');
  next_frame();
  stop_recording_from_panel();
  const std::string text = read_file(later);
  std::filesystem::remove(later);
  const ParsedRecording parsed = parse_recording(text, "later.rec");
  ASSERT_TRUE(std::holds_alternative<Recording>(parsed)) << std::get<std::string>(parsed);
  const Recording& recording = std::get<Recording>(parsed);
  EXPECT_EQ(recording.settings, (SimulationSettings{.grid = 62}));
  ASSERT_EQ(recording.events.size(), 3u) << text;
  EXPECT_EQ(recording.events[1].kind, InputKind::Set);
  EXPECT_EQ(recording.events[2].key, 'd');
}

// During a replay the panel's input waits, as all live input does: it is dropped.
TEST_F(PanelActions, PanelInputIsIgnoredWhileAReplayRuns) {
  start_replay({{.frame = frames_drawn() + 100, .kind = InputKind::Key, .key = 'g'}});
  press_key_from_panel('v');
  change_setting_from_panel({.name = SettingName::Dt, .rate = 0.1f});
  next_frame();
  EXPECT_EQ(fluid.show_velocity, 0);
  EXPECT_EQ(fluid.dt, kDefaultDt);
  start_replay({});
}

}  // namespace

namespace {

using PanelReadings = FreshFluid;

// The plots' ring keeps the latest values, oldest at offset(); the largest speed passes over
// cells that are not finite and the edge ring.
TEST_F(PanelReadings, RecentValuesAndTheLargestSpeed) {
  RecentValues recent(3);
  EXPECT_EQ(recent.latest(), 0.0f);
  for (const float value : {1.0f, 2.0f}) recent.add(value);
  EXPECT_EQ(recent.count(), 2);
  EXPECT_EQ(recent.offset(), 0);
  for (const float value : {3.0f, 4.0f}) recent.add(value);
  EXPECT_EQ(recent.count(), 3);
  EXPECT_EQ(recent.data()[recent.offset()], 2.0f) << "the oldest kept";
  EXPECT_EQ(recent.latest(), 4.0f);

  fluid.u[IX(3, 4)] = 3.0f;
  fluid.v[IX(3, 4)] = -4.0f;
  fluid.u[IX(5, 5)] = std::numeric_limits<float>::quiet_NaN();
  fluid.v[IX(0, 7)] = 100.0f;  // an edge cell
  EXPECT_EQ(largest_speed(), 5.0f);
}

}  // namespace
