// Videos of sessions (--video), read back by the same libraries that wrote them: every frame
// drawn is there, at the video's size and rate, and shows what --png pictures of the same
// replay show; a session ended by Escape, by a replay's end or by a full disk leaves a file that
// plays; a video that cannot be written is refused before anything runs.
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "session_fixture.h"
#include "video_reader.h"
#include "x_session.h"

using namespace std::chrono_literals;

namespace {

struct Rect {
  int x, y, width, height;
};

std::vector<unsigned char> rgb_of(const Capture& picture) {
  std::vector<unsigned char> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (const std::uint32_t pixel : picture.pixels) {
    rgb.insert(rgb.end(), {static_cast<unsigned char>(pixel >> 16),
                           static_cast<unsigned char>(pixel >> 8),
                           static_cast<unsigned char>(pixel)});
  }
  return rgb;
}

// `picture` scaled into `rect` of a black frame of `width` x `height`, as a reshaped frame goes
// into the video.
std::vector<unsigned char> fitted(const Capture& picture, Rect rect, int width, int height) {
  const std::vector<unsigned char> source = rgb_of(picture);
  std::vector<unsigned char> frame(static_cast<std::size_t>(width) * height * 3, 0);
  SwsContext* scaler =
      sws_getContext(picture.width, picture.height, AV_PIX_FMT_RGB24, rect.width, rect.height,
                     AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
  const unsigned char* from[1] = {source.data()};
  const int from_stride[1] = {picture.width * 3};
  unsigned char* to[1] = {frame.data() + (static_cast<std::size_t>(rect.y) * width + rect.x) * 3};
  const int to_stride[1] = {width * 3};
  sws_scale(scaler, from, from_stride, 0, picture.height, to, to_stride);
  sws_freeContext(scaler);
  return frame;
}

// How far frames are from the pictures they should show: the mean absolute difference per
// channel (0 to 255) over the whole frame, and over the pixels lit in either, the drawing
// itself without the black around it.
struct Difference {
  double whole = 0;
  double lit = 0;
};

Difference difference(const std::vector<unsigned char>& frame,
                      const std::vector<unsigned char>& expected) {
  long long whole = 0, lit = 0, lit_pixels = 0;
  for (std::size_t at = 0; at + 2 < frame.size(); at += 3) {
    int sum = 0, light = 0;
    for (std::size_t c = at; c < at + 3; ++c) {
      sum += std::abs(frame[c] - expected[c]);
      light += frame[c] + expected[c];
    }
    whole += sum;
    if (light > 3 * 8) lit += sum, ++lit_pixels;  // darker than 8 of 255: the black around
  }
  return {static_cast<double>(whole) / static_cast<double>(frame.size()),
          lit_pixels == 0 ? 0 : static_cast<double>(lit) / (3.0 * static_cast<double>(lit_pixels))};
}

// The pictures in `folder` in the order of their numbers.
std::vector<std::string> pictures_in(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Distinct colours of an RGB frame: a GIF frame of fewer than 256 must show them exactly.
std::size_t colours_in(const std::vector<unsigned char>& rgb) {
  std::vector<std::uint32_t> colours;
  for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) {
    colours.push_back(std::uint32_t{rgb[at]} << 16 | rgb[at + 1] << 8 | rgb[at + 2]);
  }
  std::sort(colours.begin(), colours.end());
  return static_cast<std::size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

// An MP4 ends in its fragments' index, whose last box is "mfro": only the end a finished video
// gets has it.
bool ends_with_fragment_index(const std::string& path) {
  const std::string bytes = read_file(path);
  return bytes.size() > 16 && bytes.compare(bytes.size() - 12, 4, "mfro") == 0;
}

class Video : public Session {
 protected:
  // Compares every frame of `video` with the picture of the same frame among `pictures`,
  // fitted into `fitted_into` where its size is not the video's.
  void expect_frames_show(const DecodedVideo& video, const std::vector<std::string>& pictures,
                          Difference bound, Rect fitted_into = {}) {
    ASSERT_EQ(video.frames.size(), pictures.size());
    Difference largest;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      const Capture picture = read_png(pictures[k]);
      const bool same = picture.width == video.width && picture.height == video.height;
      const std::vector<unsigned char> expected =
          same ? rgb_of(picture) : fitted(picture, fitted_into, video.width, video.height);
      const Difference d = difference(video.frames[k], expected);
      largest = {std::max(largest.whole, d.whole), std::max(largest.lit, d.lit)};
      if (video.codec == "gif" && colours_in(expected) < 256) {
        EXPECT_EQ(d.whole, 0.0) << "frame " << k << ": a palette holds all its colours";
      }
    }
    std::printf("%s: largest mean difference %.3f, over lit pixels %.3f\n",
                video.codec.c_str(), largest.whole, largest.lit);
    EXPECT_LE(largest.whole, bound.whole);
    EXPECT_LE(largest.lit, bound.lit);
  }
};

// Each format with the largest differences from the pictures that its frames may show: the
// mean absolute difference per channel over the whole frame and over its lit pixels, measured
// on the replays below with some room. H.264 and VP9 lose most at the edges of thin coloured
// lines, where yuv420p shares one colour among 2 x 2 pixels; a GIF's only loss is its palette.
struct Format {
  const char* extension;
  const char* codec;
  Difference bound;
};

const Format kFormats[] = {
    {".mp4", "h264", {0.5, 14.0}},
    {".webm", "vp9", {0.5, 13.0}},
    {".gif", "gif", {0.05, 1.0}},
};

// The reshape to 600 x 400 at frame 11 of kHandWritten, scaled to fit 512 x 512 and centred.
constexpr Rect kReshapedFit{0, 85, 512, 341};

TEST_F(Video, EveryFormatHoldsThePicturesOfTheSameReplayAtItsSizeAndRate) {
  write_file(dir_ + "/hand.rec", kHandWritten);
  for (const auto& [extension, codec, bound] : kFormats) {
    SCOPED_TRACE(extension);
    const std::string file = dir_ + "/take" + extension, pictures = dir_ + "/pictures" + extension;
    std::string output;
    // No X display at all: headless.
    ASSERT_EQ(run({"--headless", "--replay", dir_ + "/hand.rec", "--frames=24", "--video", file,
                   "--video-fps=25", "--png", pictures}, output, {"DISPLAY="}), 0) << output;
    EXPECT_EQ(output, "");
    const DecodedVideo video = decode_video(file);
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.complaints, 0);
    EXPECT_EQ(video.codec, codec);
    EXPECT_EQ(video.width, 512);
    EXPECT_EQ(video.height, 512);
    EXPECT_NEAR(video.frames_per_second, 25, 0.01);
    expect_frames_show(video, pictures_in(pictures), bound, kReshapedFit);
  }
  EXPECT_TRUE(ends_with_fragment_index(dir_ + "/take.mp4")) << "the end of the replay ends it";
}

// yuv420p needs even sides: one black column and row are added. A GIF keeps any size.
TEST_F(Video, AnOddSizeGetsABlackRowAndColumnWhereTheEncoderNeedsEvenSides) {
  for (const auto& [extension, width, height] :
       {std::tuple{".mp4", 302, 202}, std::tuple{".gif", 301, 201}}) {
    SCOPED_TRACE(extension);
    const std::string file = dir_ + "/odd" + extension, pictures = dir_ + "/odd" + extension + "s";
    std::string output;
    ASSERT_EQ(run({"--headless", "--frames=3", "--video", file, "--png", pictures, "-geometry",
                   "301x201"}, output, {"DISPLAY="}), 0) << output;
    DecodedVideo video = decode_video(file);
    ASSERT_EQ(video.frames.size(), 3u) << video.error;
    EXPECT_EQ(video.width, width);
    EXPECT_EQ(video.height, height);
    // The picture, padded as the video pads it: black below and to the right.
    const Capture picture = read_png(pictures + "/frame-000003.png");
    Capture padded{width, height, std::vector<std::uint32_t>(std::size_t(width) * height, 0)};
    for (int y = 0; y < picture.height; ++y) {
      std::copy_n(&picture.pixels[std::size_t(y) * picture.width], picture.width,
                  &padded.pixels[std::size_t(y) * width]);
    }
    const Difference d = difference(video.frames[2], rgb_of(padded));
    EXPECT_LE(d.whole, 0.5);
    EXPECT_LE(d.lit, 12.0);
  }
}

// Past the picture limit nothing is drawn and no frame is added; frames resume within it.
TEST_F(Video, FramesBeyondThePictureLimitAreLeftOutAndFramesResumeAfter) {
  write_file(dir_ + "/huge.rec", "velmar-recording 1\n1 mouse 2 0 200 200\n3 reshape 4097 4096\n"
                                 "6 reshape 512 512\n");
  std::string output;
  ASSERT_EQ(run({"--headless", "--replay", dir_ + "/huge.rec", "--frames=10", "--video",
                 dir_ + "/huge.mp4", "--png", dir_ + "/huge"}, output, {"DISPLAY="}), 0)
      << output;
  EXPECT_NE(output.find("no pictures of a 4097 x 4096 window"), std::string::npos) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  const std::vector<std::string> pictures = pictures_in(dir_ + "/huge");
  ASSERT_EQ(pictures.size(), 7u) << "frames 1 to 3 and 7 to 10";
  expect_frames_show(decode_video(dir_ + "/huge.mp4"), pictures, kFormats[0].bound);
}

// Escape ends the window's session; the video then holds every frame shown, and its end.
TEST_F(Video, EscapeInTheWindowEndsAVideoOfEveryFrameShown) {
  ASSERT_TRUE(start_xvfb());
  ChildProcess program;
  const std::string file = dir_ + "/window.mp4", pictures = dir_ + "/window";
  ASSERT_TRUE(program.start({VELMAR_PROGRAM, "--draw=layers", "--video", file, "--png", pictures},
                            {display_env(), no_leak_checks()}, dir_ + "/window.out",
                            dir_ + "/window.out"));
  XClient x;
  ASSERT_TRUE(x.connect(xvfb_.display_name()));
  ASSERT_TRUE(x.attach_to_window("Velmar Stable Fluids", 10s));
  x.click(3, 200, 300);
  x.type('v');
  ASSERT_TRUE(x.wait_for_frames(12));
  x.type_escape();
  int status = 0;
  ASSERT_TRUE(program.wait_exit(20s, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir_ + "/window.out");
  EXPECT_EQ(read_file(dir_ + "/window.out"), "");
  EXPECT_TRUE(ends_with_fragment_index(file));
  const DecodedVideo video = decode_video(file);
  EXPECT_EQ(video.error, "");
  EXPECT_EQ(video.complaints, 0);
  EXPECT_GE(video.frames.size(), 12u);
  expect_frames_show(video, pictures_in(pictures), kFormats[0].bound);
}

// A full disk, played by a limit on the file's size: one line, status 1, and the file plays,
// without a complaint, the frames it holds up to where it last ended whole.
TEST_F(Video, AFullDiskEndsTheSessionWithTheVideoPlayableUpToThere) {
  write_file(dir_ + "/hand.rec", kHandWritten);
  for (const auto& [extension, codec, bound] : kFormats) {
    SCOPED_TRACE(extension);
    const std::string file = dir_ + "/full" + extension, pictures = dir_ + "/all" + extension;
    std::string output;
    // Up to 100 blocks (512 or 1024 bytes each) a file; past that a write fails as on a full
    // disk. The whole video would take some 200 KiB or more.
    const std::string command = "trap '' XFSZ; ulimit -f 100; exec \"$0\" \"$@\"";
    ASSERT_EQ(run_command({"/bin/sh", "-c", command, VELMAR_PROGRAM, "--headless", "--replay",
                           dir_ + "/hand.rec", "--frames=300", "--draw=layers", "--video", file},
                          output), 1)
        << output;
    EXPECT_EQ(output, "velmar_stable_fluids: writing the video " + file +
                          " failed: File too large\n");
    const DecodedVideo video = decode_video(file);
    EXPECT_EQ(video.error, "");
    EXPECT_EQ(video.complaints, 0);
    EXPECT_GT(video.frames.size(), 0u);
    EXPECT_LT(video.frames.size(), 300u);
    // The same replay again, pictured: the frames kept are its first.
    ASSERT_EQ(run({"--headless", "--replay", dir_ + "/hand.rec", "--frames",
                   std::to_string(video.frames.size()), "--draw=layers", "--png", pictures},
                  output), 0) << output;
    expect_frames_show(video, pictures_in(pictures), bound, kReshapedFit);
  }
}

// Everything about the video is checked before the session runs: one line, status 2, and
// nothing is recorded, pictured or written.
TEST_F(Video, AVideoThatCannotBeWrittenIsRefusedBeforeAnythingRuns) {
  write_file(dir_ + "/hand.rec", kHandWritten);
  write_file(dir_ + "/kept.mp4", "precious\n");
  const struct {
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {{"--video", dir_ + "/take.avi"},
       "--video " + dir_ + "/take.avi: expected a name ending in .mp4, .webm or .gif"},
      {{"--video", dir_ + "/take"},
       "--video " + dir_ + "/take: expected a name ending in .mp4, .webm or .gif"},
      {{"--video", dir_ + "/no/such/take.mp4"},
       "--video " + dir_ + "/no/such/take.mp4: No such file or directory"},
      {{"--video", dir_ + "/kept.mp4"},
       "--video " + dir_ + "/kept.mp4: the file exists; add --overwrite to replace it"},
      {{"--video", dir_ + "/take.gif", "--video-fps=60"},
       "--video " + dir_ + "/take.gif: a GIF plays at most 50 frames a second; give "
       "--video-fps 50 or less"},
      {{"--video", "/proc/velmar.webm"}, "--video /proc/velmar.webm: "},
  };
  for (const auto& [arguments, line] : cases) {
    SCOPED_TRACE(line);
    std::vector<std::string> all = {"--headless", "--replay", dir_ + "/hand.rec", "--record",
                                    dir_ + "/new.rec", "--png", dir_ + "/new"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string output;
    EXPECT_EQ(run(all, output), 2);
    EXPECT_EQ(output.rfind("velmar_stable_fluids: " + line, 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/new.rec")) << "nothing recorded";
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/new")) << "no picture folder";
    // Checked before the display: status 2 without one too.
    all.erase(all.begin(), all.begin() + 3);
    EXPECT_EQ(run(all, output, {"DISPLAY="}), 2) << output;
  }
  EXPECT_EQ(read_file(dir_ + "/kept.mp4"), "precious\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/take.gif"));
}

}  // namespace
