// What the tests of whole sessions share: a private folder, the program run to its end with
// its output kept, PNG pictures read back, and a hand-written recording.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "x_session.h"

inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The "checksum ..." line of an output, or empty.
inline std::string checksum_line(const std::string& output) {
  const std::size_t at = output.find("checksum ");
  return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

inline std::string no_leak_checks() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":detect_leaks=0";
}

// Reads an 8-bit RGB PNG into a capture.
inline Capture read_png(const std::string& path) {
  Capture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  for (std::size_t k = 0; k + 2 < rgb.size(); k += 3) {
    picture.pixels.push_back(rgb[k] << 16 | rgb[k + 1] << 8 | rgb[k + 2]);
  }
  return picture;
}

// A burst, a drag, an obstacle wall, a resize and a pause: the fields then stay as they are.
inline const std::string kHandWritten = R"(velmar-recording 1
# written by hand
0 reshape 512 512
1 mouse 2 0 200 300
1 mouse 2 1 200 300
2 mouse 0 0 100 100
3 motion 118 104
4 motion 140 112
4 mouse 0 1 140 112
5 key 66 0 0
5 mouse 0 0 300 260
6 motion 300 270
7 motion 300 280
7 mouse 0 1 300 280
8 key 66 0 0
9 key 102 0 0
11 reshape 600 400
13 mouse 2 0 420 100
13 mouse 2 1 420 100
15 key 115 0 0
)";

// A left drag from (100, 100) that adds momentum.
inline void drag_momentum(XClient& x) {
  x.move_pointer(100, 100);
  x.press_button(1);
  for (int step = 1; step <= 12; ++step) x.move_pointer(100 + 6 * step, 100 + 2 * step);
  x.release_button(1);
}

// A short wall of obstacles painted down from (260, 250), then two single steps while paused
// with a burst between them: input that a replay must place in its exact frames.
inline void paint_wall_and_step_paused(XClient& x) {
  x.type('B');
  x.move_pointer(260, 250);
  x.press_button(1);
  for (int step = 1; step <= 10; ++step) x.move_pointer(260, 250 + 4 * step);
  x.release_button(1);
  x.type('B');
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  x.type('s');
  x.type(' ');
  x.click(3, 60, 60);
  x.type(' ');
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  x.type('s');
}

// 'r', a burst on the cleared fields, then Escape, which must end the program with status 0.
inline void clear_burst_and_quit(XClient& x, ChildProcess& program) {
  x.type('r');
  x.click(3, 250, 250);
  ASSERT_TRUE(x.wait_for_frames(kFramesUntilShown));
  x.type_escape();
  int status = 0;
  ASSERT_TRUE(program.wait_exit(std::chrono::seconds(20), &status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir_template = (std::filesystem::temp_directory_path() / "velmar-session-XXXXXX");
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    dir_ = dir_template;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Runs the program to its end with `arguments`; returns its exit status, or -1 if it was
  // killed or hung. Standard output and error go to `output`.
  int run(std::vector<std::string> arguments, std::string& output,
          const std::vector<std::string>& env = {}) {
    arguments.insert(arguments.begin(), VELMAR_PROGRAM);
    return run_command(arguments, output, env);
  }

  int run_command(const std::vector<std::string>& argv, std::string& output,
                  std::vector<std::string> env = {}) {
    const std::string path = dir_ + "/output";
    const int status = run_to_end(argv, std::move(env), path, path);
    output = read_file(path);
    return status;
  }

  // As run, with standard error apart, in `errors`.
  int run_apart(std::vector<std::string> arguments, std::string& output, std::string& errors) {
    arguments.insert(arguments.begin(), VELMAR_PROGRAM);
    const int status = run_to_end(arguments, {}, dir_ + "/apart.out", dir_ + "/apart.err");
    output = read_file(dir_ + "/apart.out");
    errors = read_file(dir_ + "/apart.err");
    return status;
  }

  int run_to_end(const std::vector<std::string>& argv, std::vector<std::string> env,
                 const std::string& output_path, const std::string& errors_path) {
    env.push_back(no_leak_checks());
    ChildProcess child;
    int status = 0;
    if (!child.start(argv, env, output_path, errors_path) ||
        !child.wait_exit(std::chrono::seconds(60), &status)) {
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool start_xvfb() { return xvfb_.start(dir_ + "/xvfb.log"); }

  // Starts the program with `arguments` in the private X server, its output in live.out (its
  // standard error in live.err if `errors_apart`), and attaches `x` to its window. Call it
  // inside ASSERT_NO_FATAL_FAILURE.
  void start_in_window(ChildProcess& program, XClient& x, std::vector<std::string> arguments,
                       bool errors_apart = false) {
    arguments.insert(arguments.begin(), VELMAR_PROGRAM);
    ASSERT_TRUE(program.start(arguments, {display_env(), no_leak_checks()}, dir_ + "/live.out",
                              dir_ + (errors_apart ? "/live.err" : "/live.out")));
    ASSERT_TRUE(x.connect(xvfb_.display_name()));
    ASSERT_TRUE(x.attach_to_window("Velmar Stable Fluids", std::chrono::seconds(10)));
  }

  // Waits for the program's end with `status`; its checksum line, empty if it ended otherwise.
  std::string checksum_at_end(ChildProcess& program, int status) {
    int ended = 0;
    if (!program.wait_exit(std::chrono::seconds(60), &ended)) return "";
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == status) << read_file(dir_ + "/live.out");
    return checksum_line(read_file(dir_ + "/live.out"));
  }
  std::string display_env() const { return "DISPLAY=" + xvfb_.display_name(); }

  // Replays `recording` headless and in the window: each must end as the live session did,
  // whose checksum line was `live`.
  void expect_replays_reach(const std::string& recording, const std::string& live) {
    std::string output;
    EXPECT_EQ(run({"--headless", "--replay", recording, "--checksum"}, output), 0) << output;
    EXPECT_EQ(checksum_line(output), live) << "headless replay";
    EXPECT_EQ(run({"--replay", recording, "--checksum"}, output, {display_env()}), 0) << output;
    EXPECT_EQ(checksum_line(output), live) << "replay in the window";
  }

  std::string dir_;
  XvfbServer xvfb_;
};
