// The window's frame overlapped (--overlap): a session played with it, live or replayed, ends
// where the same recording ends without it, and draws, frame for frame, the pictures a headless
// run writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>

#include "session_fixture.h"
#include "x_session.h"

using namespace std::chrono_literals;

namespace {

class Overlap : public Session {
 protected:
  // Every picture in `window` is the headless one of the same frame, and both have the same.
  void expect_same_pictures(const std::string& window, const std::string& headless) {
    const auto names_in = [](const std::string& folder) {
      std::set<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
      }
      return names;
    };
    const std::set<std::string> names = names_in(window);
    ASSERT_GT(names.size(), 10u);
    ASSERT_EQ(names, names_in(headless));
    for (const std::string& name : names) {
      ASSERT_TRUE(read_png(window + "/" + name) == read_png(headless + "/" + name)) << name;
    }
  }
};

TEST_F(Overlap, ALiveSessionReplaysWithoutOverlapToItsFieldsDumpAndPictures) {
  ASSERT_TRUE(start_xvfb());
  const std::string recording = dir_ + "/live.rec";
  ChildProcess program;
  XClient x;
  ASSERT_NO_FATAL_FAILURE(start_in_window(
      program, x, {"--overlap", "--record", recording, "--checksum", "--png", dir_ + "/live"},
      /*errors_apart=*/true));
  x.click(3, 200, 300);
  x.type('f');
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  drag_momentum(x);
  // The dump of a few frames, printed by the step beside the drawing.
  x.type('c');
  ASSERT_TRUE(x.wait_for_frames(2));
  x.type('c');
  x.type('v');
  ASSERT_NO_FATAL_FAILURE(paint_wall_and_step_paused(x));
  ASSERT_NO_FATAL_FAILURE(clear_burst_and_quit(x, program));
  const std::string live_errors = read_file(dir_ + "/live.err");
  EXPECT_NE(live_errors.find("frames overlapped"), std::string::npos) << live_errors;
  const std::string live_dump = read_file(dir_ + "/live.out");
  ASSERT_NE(live_dump.find("Total Density"), std::string::npos) << "the dump was on a while";

  std::string replayed_dump, replayed_errors;
  ASSERT_EQ(run_apart({"--headless", "--replay", recording, "--checksum", "--png",
                       dir_ + "/headless"}, replayed_dump, replayed_errors), 0);
  EXPECT_EQ(replayed_dump, live_dump) << "the dump of the same frames";
  expect_same_pictures(dir_ + "/live", dir_ + "/headless");
  expect_replays_reach(recording, checksum_line(live_errors));
}

// A replay's grid and drawing changes lay the window out anew, the overlap goes off and on, and
// its Escape ends it: the frames around them are drawn as without overlap.
TEST_F(Overlap, AReplayedGridChangeDrawsEveryFrameAsHeadless) {
  ASSERT_TRUE(start_xvfb());
  const std::string recording = dir_ + "/grid.rec";
  write_file(recording, R"(velmar-recording 3
0 reshape 512 512
1 mouse 2 0 200 300
1 mouse 2 1 200 300
2 key 102 0 0
3 set overlap off
4 set overlap on
5 set grid 254
6 mouse 2 0 300 200
6 mouse 2 1 300 200
7 set draw layers
8 key 118 0 0
10 key 114 0 0
11 mouse 2 0 100 400
11 mouse 2 1 100 400
14 set grid 62
16 key 27 0 0
)");
  std::string windowed;
  ASSERT_EQ(run({"--overlap", "--replay", recording, "--checksum", "--png", dir_ + "/window"},
                windowed, {display_env()}), 0) << windowed;
  std::string headless;
  ASSERT_EQ(run({"--headless", "--replay", recording, "--checksum", "--png", dir_ + "/headless"},
                headless), 0) << headless;
  EXPECT_EQ(checksum_line(windowed), checksum_line(headless));
  expect_same_pictures(dir_ + "/window", dir_ + "/headless");
}

}  // namespace
