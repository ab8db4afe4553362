/*
 * Checks the text form of recordings both ways: format_event and format_settings write events and
 * a settings line that parse_recording reads back unchanged, across header versions 1, 2 and 3.
 * Each malformed text is refused with a single message of the form file:line: expected ....
 * Version 1 carries key, mouse, motion and reshape events, version 2 adds set events, and version
 * 3 adds set overlap on top of them. read_recording is also checked on paths that cannot be read.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "recording_format.h"

namespace {

const std::string kHeader = "velmar-recording 1\n";
const std::string kVersion2 = "velmar-recording 2\n";
const std::string kVersion3 = "velmar-recording 3\n";
const std::string kHeaderFault =
    "take.rec:1: expected the header \"velmar-recording 1\", \"velmar-recording 2\" or "
    "\"velmar-recording 3\"";

// Parses under the name take.rec, so every fault begins "take.rec:", and gives "(accepted)"
// instead of a fault so that an accepted text shows up plainly in a failed comparison.
std::string fault_of(const std::string& text) {
  const ParsedRecording parsed = parse_recording(text, "take.rec");
  const auto* fault = std::get_if<std::string>(&parsed);
  return fault != nullptr ? *fault : "(accepted)";
}

TEST(RecordingFormat, SettingsAndEveryEventKindSurviveWritingAndReadingBack) {
  // Each event sits at a limit the parser checks: y at the largest int, x at the smallest, key
  // 255, and frame 999999999999, the highest frame accepted. Two events share frame 3 because
  // frames may repeat but never decrease.
  const std::vector<InputEvent> events = {
      {.frame = 0, .kind = InputKind::Reshape, .width = 512, .height = 512},
      {.frame = 3, .kind = InputKind::Mouse, .button = 2, .state = 0, .x = 200, .y = 300},
      {.frame = 3, .kind = InputKind::Motion, .x = -40, .y = 2147483647},
      {.frame = 999999999999, .kind = InputKind::Key, .key = 255, .x = -2147483648, .y = 7},
  };
  std::string text = kHeader + "# comments and blank lines are ignored\n\n";
  for (const InputEvent& event : events) text += format_event(event) + "\n";
  // The fields follow the kind in a fixed order, for mouse: button, state, x and y.
  EXPECT_EQ(format_event(events[1]), "3 mouse 2 0 200 300");
  const ParsedRecording parsed = parse_recording(text, "take.rec");
  ASSERT_TRUE(std::holds_alternative<Recording>(parsed)) << fault_of(text);
  // With no settings line, the parsed settings are std::nullopt.
  EXPECT_EQ(std::get<Recording>(parsed), (Recording{.settings = std::nullopt, .events = events}));
  // Written by hand on another system: tabs, runs of spaces and CRLF line ends.
  EXPECT_EQ(fault_of("velmar-recording 1\r\n7\tkey  32 1 2\r\n"), "(accepted)");

  // The settings line, after comments and before the events, reads back to the same bits.
  const SimulationSettings settings{.grid = 1022, .dt = 1e-45f, .diff = 3.4028235e38f,
                                    .visc = 0.1f};
  // Grid 1022 is the largest N the options take. dt and diff are float extremes (1e-45 rounds to
  // the smallest positive subnormal, 3.4028235e38 is the largest finite float), so each printed
  // number must parse back to exactly the float written.
  EXPECT_EQ(format_settings(settings),
            "#velmar-settings grid 1022 dt 1e-45 diff 3.4028235e+38 visc 0.1");
  // Keeps everything after the header, the comment and blank line included. The settings line
  // below therefore comes after a comment and a blank line, ends in CRLF, and is still read.
  const std::string events_text = text.substr(kHeader.size());
  const ParsedRecording stated = parse_recording(
      kHeader + "# x\n\n" + format_settings(settings) + "\r\n" + events_text, "take.rec");
  ASSERT_TRUE(std::holds_alternative<Recording>(stated)) << std::get<std::string>(stated);
  EXPECT_EQ(std::get<Recording>(stated), (Recording{.settings = settings, .events = events}));

  // Settings changed while the session ran, each value in the text that reads back to its bits.
  const std::vector<InputEvent> changes = {
      {.frame = 5, .kind = InputKind::Set, .setting = {.name = SettingName::Grid, .grid = 1022}},
      {.frame = 5, .kind = InputKind::Set, .setting = {.name = SettingName::Dt, .rate = 1e-45f}},
      {.frame = 6, .kind = InputKind::Set, .setting = {.name = SettingName::Diff, .rate = 0.0f}},
      {.frame = 7,
       .kind = InputKind::Set,
       .setting = {.name = SettingName::Visc, .rate = 3.4028235e38f}},
      {.frame = 8,
       .kind = InputKind::Set,
       .setting = {.name = SettingName::Draw, .drawing = ViewDrawing::Smooth}},
  };
  // Set events need at least the version 2 header. dt at 1e-45 passes as greater than 0, and diff
  // at 0 passes as 0 or more.
  std::string version2 = kVersion2;
  for (const InputEvent& event : changes) version2 += format_event(event) + "\n";
  EXPECT_EQ(format_event(changes[1]), "5 set dt 1e-45");
  EXPECT_EQ(format_event(changes[4]), "8 set draw smooth");
  const ParsedRecording changed = parse_recording(version2, "take.rec");
  ASSERT_TRUE(std::holds_alternative<Recording>(changed)) << fault_of(version2);
  EXPECT_EQ(std::get<Recording>(changed).events, changes);

  // The window's overlap turned on and off: version 3, which reads version 2's events too.
  std::vector<InputEvent> overlaps = changes;
  // Both overlap events are on frame 9, after the frame-8 change; equal frames are allowed.
  for (const bool on : {true, false}) {
    overlaps.push_back(
        {.frame = 9, .kind = InputKind::Set, .setting = {.name = SettingName::Overlap, .on = on}});
  }
  std::string version3 = kVersion3;
  for (const InputEvent& event : overlaps) version3 += format_event(event) + "\n";
  // Indexes 5 and 6 are the appended overlap events, after the five copied changes.
  EXPECT_EQ(format_event(overlaps[5]), "9 set overlap on");
  EXPECT_EQ(format_event(overlaps[6]), "9 set overlap off");
  const ParsedRecording overlapped = parse_recording(version3, "take.rec");
  ASSERT_TRUE(std::holds_alternative<Recording>(overlapped)) << fault_of(version3);
  EXPECT_EQ(std::get<Recording>(overlapped).events, overlaps);
}

// Covers the header versions, each event's shape, number forms and ranges, frame order, the
// settings line's form, values and place, and the version each kind of set event needs.
TEST(RecordingFormat, EachFaultNamesTheFileLineAndWhatWasExpected) {
  const struct {
    std::string text;
    std::string fault;
  } cases[] = {
      {"", kHeaderFault},
      {"velmar-recording 4\n", kHeaderFault},
      {"0 key 32 0 0\n", kHeaderFault},
      {kHeader + "4 jump 1 2\n",
       "take.rec:2: expected key, mouse, motion, reshape or set, found \"jump\""},
      {kHeader + "4\n", "take.rec:2: expected an event after the frame"},
      {kHeader + "# x\n4 key 32 0\n", "take.rec:3: expected \"<frame> key <code> <x> <y>\""},
      {kHeader + "4 mouse 0 0 1 2 3\n",
       "take.rec:2: expected \"<frame> mouse <button> <state> <x> <y>\""},
      {kHeader + "4 motion 1\n", "take.rec:2: expected \"<frame> motion <x> <y>\""},
      {kHeader + "4 reshape 10\n", "take.rec:2: expected \"<frame> reshape <width> <height>\""},
      {kHeader + "4 motion 1 two\n", "take.rec:2: expected a whole number for <y>, found \"two\""},
      {kHeader + "4 motion 1.5 2\n", "take.rec:2: expected a whole number for <x>, found \"1.5\""},
      {kHeader + "x motion 1 2\n", "take.rec:2: expected a whole number for <frame>, found \"x\""},
      {kHeader + "-1 motion 1 2\n", "take.rec:2: expected <frame> from 0 to 999999999999, found -1"},
      {kHeader + "9 motion 1 2\n8 motion 1 2\n",
       "take.rec:3: expected a frame of at least 9 (frames never decrease), found 8"},
      {kHeader + "1 key 256 0 0\n", "take.rec:2: expected <code> from 0 to 255, found 256"},
      {kHeader + "1 mouse 0 2 0 0\n", "take.rec:2: expected <state> from 0 to 1, found 2"},
      {kHeader + "1 motion 2147483648 0\n",
       "take.rec:2: expected <x> from -2147483648 to 2147483647, found 2147483648"},
      {kHeader + "1 reshape -5 10\n", "take.rec:2: expected <width> from 0 to 2147483647, found -5"},
      {kHeader + "99999999999999999999 key 1 0 0\n",
       "take.rec:2: expected <frame> from 0 to 999999999999, found 99999999999999999999"},
      // The settings line: its form, its values as the options take them, one, before events.
      {kHeader + "#velmar-settings grid 254\n",
       "take.rec:2: expected \"#velmar-settings grid <N> dt <X> diff <X> visc <X>\""},
      {kHeader + "#velmar-settings dt 0.2 grid 254 diff 0.5 visc 0\n",
       "take.rec:2: expected \"#velmar-settings grid <N> dt <X> diff <X> visc <X>\""},
      {kHeader + "#velmar-settings grid 100 dt 0.2 diff 0.5 visc 0\n",
       "take.rec:2: grid: expected N from 30 to 1022 with N + 2 a multiple of 32 (30, 62, 94, "
       "126, ..., 1022), found \"100\""},
      {kHeader + "#velmar-settings grid 254 dt 0 diff 0.5 visc 0\n",
       "take.rec:2: dt: expected a finite decimal number greater than 0, found \"0\""},
      {kHeader + "#velmar-settings grid 254 dt 0.2 diff nan visc 0\n",
       "take.rec:2: diff: expected a finite decimal number, 0 or more, found \"nan\""},
      {kHeader + "#velmar-settings grid 254 dt 0.2 diff 0.5 visc -1\n",
       "take.rec:2: visc: expected a finite decimal number, 0 or more, found \"-1\""},
      {kHeader + "0 key 32 0 0\n#velmar-settings grid 254 dt 0.2 diff 0.5 visc 0\n",
       "take.rec:3: expected the settings before the first event"},
      {kHeader + "#velmar-settings grid 62 dt 0.2 diff 0.5 visc 0\n"
                 "#velmar-settings grid 62 dt 0.2 diff 0.5 visc 0\n",
       "take.rec:3: expected one settings line, found another"},
      // Set events: version 2 only, and each value as its option takes it.
      {kHeader + "4 set dt 0.1\n",
       "take.rec:2: expected the header \"velmar-recording 2\" in a recording with set events"},
      {kVersion2 + "4 set gravity 1\n",
       "take.rec:2: expected grid, dt, diff, visc, draw or overlap, found \"gravity\""},
      // A reader of version 2 knows no overlap: it is refused there as set events are in 1.
      {kVersion2 + "4 set overlap on\n",
       "take.rec:2: expected the header \"velmar-recording 3\" in a recording with set overlap"},
      {kVersion3 + "4 set overlap yes\n",
       "take.rec:2: overlap: expected on or off, found \"yes\""},
      {kVersion2 + "4 set dt\n", "take.rec:2: expected \"<frame> set <name> <value>\""},
      {kVersion2 + "4 set dt 0.1 0.2\n", "take.rec:2: expected \"<frame> set <name> <value>\""},
      {kVersion2 + "4 set dt 0\n",
       "take.rec:2: dt: expected a finite decimal number greater than 0, found \"0\""},
      {kVersion2 + "4 set visc inf\n",
       "take.rec:2: visc: expected a finite decimal number, 0 or more, found \"inf\""},
      {kVersion2 + "4 set grid 128\n",
       "take.rec:2: grid: expected N from 30 to 1022 with N + 2 a multiple of 32 (30, 62, 94, "
       "126, ..., 1022), found \"128\""},
      {kVersion2 + "4 set draw fast\n",
       "take.rec:2: draw: expected cells, layers or smooth, found \"fast\""},
  };
  for (const auto& [text, fault] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(fault_of(text), fault);
  }
  const ParsedRecording missing = read_recording("/nonexistent/take.rec");
  EXPECT_EQ(std::get<std::string>(missing),
            "/nonexistent/take.rec:1: cannot be read: No such file or directory");
  EXPECT_EQ(std::get<std::string>(read_recording("/")), "/:1: cannot be read: Is a directory");
}

}  // namespace
