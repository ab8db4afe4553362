// Sessions ended from outside: Ctrl-C, kill and a closed terminal, headless and in the window,
// and the window manager's close button. Each ends as Escape does, with everything written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "session_fixture.h"
#include "video_reader.h"
#include "x_session.h"

using namespace std::chrono_literals;

namespace {

// The frame of the recording's last line, which must be Escape's; -1 otherwise.
long escape_frame(const std::string& recording) {
  // Skips trailing newlines, so a recording that ends in blank lines still yields its last real
  // line.
  const std::size_t end = recording.find_last_not_of('\n');
  if (end == std::string::npos) return -1;
  // With no earlier newline, rfind gives npos, which wraps to 0 when 1 is added, so the whole text
  // is the last line.
  const std::string last = recording.substr(recording.rfind('\n', end) + 1);
  long frame = -1;
  char rest[32] = {};
  // Both conversions must succeed, so the line must read "<frame> key 27 <word>"; for example, "20
  // key 27 0 0" gives 20. The %31s width keeps rest within its 32 bytes.
  if (std::sscanf(last.c_str(), "%ld key 27 %31s", &frame, rest) != 2) return -1;
  return frame;
}

// Counts only the folder's own entries ending in .png; each comparison adds 0 or 1.
long pictures_in(const std::string& folder) {
  long count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    count += entry.path().extension() == ".png";
  }
  return count;
}

// The expected status is 128 plus the signal's number: SIGINT 2 gives 130, SIGTERM 15 gives 143,
// SIGHUP 1 gives 129. Each case writes a different video format.
TEST_F(Session, ASignalEndsAHeadlessSessionAsEscapeDoesWithEverythingWritten) {
  const struct {
    int signal;
    int status;
    const char* video;
  } cases[] = {{SIGINT, 130, "take.mp4"}, {SIGTERM, 143, "take.webm"}, {SIGHUP, 129, "take.gif"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    const std::string recording = dir_ + "/" + c.video + ".rec";
    const std::string video = dir_ + "/" + c.video;
    const std::string pictures = dir_ + "/" + c.video + "-pictures";
    ChildProcess program;
    // So many frames that the run cannot end on its own; only the signal stops it.
    ASSERT_TRUE(program.start({VELMAR_PROGRAM, "--headless", "--frames", "100000000", "--grid",
                               "62", "--record", recording, "--video", video, "--png", pictures,
                               "--every", "4", "--checksum"},
                              {no_leak_checks()}, dir_ + "/live.out", dir_ + "/live.out"));
    // With --every 4, the third picture means at least a dozen frames ran before the signal.
    ASSERT_TRUE(wait_until(
        [&] { return std::filesystem::exists(pictures + "/frame-000003.png"); }, 30s));
    ::kill(program.pid(), c.signal);
    int status = 0;
    ASSERT_TRUE(program.wait_exit(60s, &status));
    const std::string output = read_file(dir_ + "/live.out");
    // The program must exit by itself, not be killed by the signal, and with the signal's status.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << output;
    const std::string live = checksum_line(output);
    ASSERT_FALSE(live.empty()) << output;

    const long frames = escape_frame(read_file(recording));
    ASSERT_GT(frames, 0) << read_file(recording);
    std::string replayed;
    EXPECT_EQ(run({"--headless", "--replay", recording, "--checksum"}, replayed), 0);
    EXPECT_EQ(checksum_line(replayed), live);
    const DecodedVideo decoded = decode_video(video);
    EXPECT_EQ(decoded.error, "");
    // The video holds one frame for every frame up to the Escape.
    EXPECT_EQ(static_cast<long>(decoded.frames.size()), frames) << "every frame drawn, to the end";
    // One picture per 4 frames: an Escape at frame 40 leaves 10 pictures.
    EXPECT_EQ(pictures_in(pictures), frames / 4);
  }
}

TEST_F(Session, TheCloseButtonOrASignalEndsAWindowSessionAsEscapeDoes) {
  ASSERT_TRUE(start_xvfb());
  // Here 0 stands for the window manager's close button rather than a signal.
  for (const int signal : {0, SIGINT}) {
    SCOPED_TRACE(signal == 0 ? "close button" : "SIGINT");
    const std::string recording = dir_ + "/window.rec";
    // Removed first so the Escape found afterwards is this run's own.
    std::filesystem::remove(recording);
    ChildProcess program;
    XClient x;
    ASSERT_NO_FATAL_FAILURE(
        start_in_window(program, x, {"--draw=layers", "--record", recording, "--checksum"}));
    x.click(3, 200, 300);
    ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
    if (signal == 0) {
      x.press_close_button();
    } else {
      ::kill(program.pid(), signal);
    }
    // The close button ends with status 0; SIGINT with 130.
    const std::string live = checksum_at_end(program, signal == 0 ? 0 : 128 + signal);
    ASSERT_FALSE(live.empty()) << read_file(dir_ + "/live.out");
    EXPECT_GT(escape_frame(read_file(recording)), 0) << read_file(recording);
    expect_replays_reach(recording, live);
  }
}

}  // namespace
