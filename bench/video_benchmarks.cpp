// What a video of the session costs: headless frames per second of the whole program with and
// without --video, and the encoder's own time per frame in each format.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench_timing.h"
#include "cell_list.h"
#include "fluid_state.h"
#include "frame_geometry.h"
#include "frame_step.h"
#include "offscreen_context.h"
#include "step_settings.h"
#include "video_encoder.h"
#include "video_file.h"
#include "video_format.h"
#include "view_drawing.h"

namespace {

// A folder for the benchmarks' files, removed at exit.
const std::string& scratch_folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/velmar-video-bench-XXXXXX";
    std::string made = mkdtemp(name) != nullptr ? name : "/tmp";
    std::atexit([] { std::filesystem::remove_all(scratch_folder()); });
    return made;
  }();
  return folder;
}

// Milliseconds the program takes with `arguments`, or -1 when it fails.
double program_milliseconds(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(VELMAR_PROGRAM)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int status = -1;
  const double ms = millisecondsOf([&] {
    pid_t child = 0;
    if (posix_spawn(&child, VELMAR_PROGRAM, nullptr, nullptr, argv.data(), environ) == 0) {
      waitpid(child, &status, 0);
    }
  });
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// A replay that keeps the density moving over a window of `side` pixels: the bottom source from
// the start and a burst every 20 frames, here and there.
std::string busy_recording(int side) {
  const std::string path = scratch_folder() + "/busy-" + std::to_string(side) + ".rec";
  std::ofstream out(path);
  out << "velmar-recording 1\n0 key 102 0 0\n";
  for (int frame = 0, k = 0; frame < 2000; frame += 20, ++k) {
    const int x = side / 8 + (k * 193) % (side * 3 / 4), y = side / 8 + (k * 311) % (side * 3 / 4);
    out << frame << " mouse 2 0 " << x << " " << y << "\n" << frame << " mouse 2 1 " << x << " "
        << y << "\n";
  }
  return path;
}

// Headless frames per second of the whole program on a grid of the first argument's interior
// cells a side (4 pixels a cell at N = 126, 2 at N = 510), over the second argument's frames
// of a busy replay, in the drawing the third names (0 cells, 1 layers). Three runs in turn:
// bare (nothing is drawn headless without pictures or a video), drawn (every frame drawn off
// screen, nothing read back: --png with a picture never due) and with --video out.mp4.
void BM_HeadlessVideoFramesPerSecond(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto frames = static_cast<int>(state.range(1));
  const int side = n == 126 ? 512 : 1024;
  const std::vector<std::string> common = {
      "--headless", "--replay", busy_recording(side), "--frames", std::to_string(frames),
      "--grid", std::to_string(n), "-geometry", std::to_string(side) + "x" + std::to_string(side),
      state.range(2) == 0 ? "--draw=cells" : "--draw=layers"};
  const auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), common.begin(), common.end());
    return extra;
  };
  const std::string folder = scratch_folder();
  std::vector<double> bare, drawn, video;
  for (auto _ : state) {
    bare.push_back(program_milliseconds(common));
    drawn.push_back(program_milliseconds(
        with({"--png", folder + "/never", "--every", "999999999999", "--overwrite"})));
    video.push_back(program_milliseconds(with({"--video", folder + "/out.mp4", "--overwrite"})));
    if (bare.back() < 0 || drawn.back() < 0 || video.back() < 0) {
      state.SkipWithError("the program did not finish cleanly");
      return;
    }
  }
  const auto fps = [&](const std::vector<double>& ms) { return frames * 1000.0 / median(ms); };
  state.counters["bare_fps"] = fps(bare);
  state.counters["drawn_fps"] = fps(drawn);
  state.counters["video_fps"] = fps(video);
  state.counters["video_over_bare"] = fps(video) / fps(bare);
  state.counters["video_over_drawn"] = fps(video) / fps(drawn);
}
BENCHMARK(BM_HeadlessVideoFramesPerSecond)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgNames({"n", "frames", "layers"})
    ->Args({126, 300, 1})
    ->Args({126, 40, 0})
    ->Args({510, 20, 1});

// `count` frames of the golden state running on a grid of n interior cells, drawn off screen
// as layers into a `side` x `side` frame and read back, as the frame loop hands them over.
const std::vector<RgbFrame>& drawn_frames(int n, int side, int count) {
  static std::map<int, std::vector<RgbFrame>> made;
  std::vector<RgbFrame>& frames = made[n];
  if (!frames.empty()) return frames;
  static bool context = false;
  if (!context) context = open_offscreen_context(side, side);
  if (!context || !resize_offscreen_surface(side, side)) return frames;
  loadGoldenState(fluid, n);
  useDefaultStepWorkers();
  set_view_drawing(ViewDrawing::Layers);
  build_cell_list();
  set_up_frame_geometry(side, side);
  for (int k = 0; k < count; ++k) {
    frame_step();
    draw_frame();
    RgbFrame& frame = frames.emplace_back(RgbFrame{side, side, {}});
    frame.rgb.resize(static_cast<std::size_t>(side) * side * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
  }
  fluid = FluidState{};
  useDefaultStepWorkers();
  return frames;
}

double processor_milliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The encoder's own cost of a frame, as the encoder thread pays it: 30 frames drawn beforehand
// (see drawn_frames) encoded one after another and the file finished, at N = 126 in 512 x 512
// and N = 510 in 1024 x 1024 (first argument); the format by the second (0 .mp4, 1 .webm,
// 2 .gif). Wall time and processor time of all the process's threads (the encoders' own
// threads among them) per frame.
void BM_VideoEncoderPerFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  static const char* const kExtensions[] = {".mp4", ".webm", ".gif"};
  const char* extension = kExtensions[state.range(1)];
  const std::vector<RgbFrame>& frames = drawn_frames(n, n == 126 ? 512 : 1024, 30);
  if (frames.empty()) {
    state.SkipWithError("no off-screen context");
    return;
  }
  const std::string path = scratch_folder() + "/encoded" + extension;
  av_log_set_level(AV_LOG_QUIET);
  std::vector<double> wall, processor;
  for (auto _ : state) {
    std::string error;
    VideoEncoder encoder(*video_format_for(path), 30, VideoFile::create(path, true, error));
    const double started = processor_milliseconds();
    wall.push_back(millisecondsOf([&] {
      for (const RgbFrame& frame : frames) encoder.add(frame);
      encoder.finish();
    }) / static_cast<double>(frames.size()));
    processor.push_back((processor_milliseconds() - started) / static_cast<double>(frames.size()));
    if (!encoder.failure().empty()) {
      state.SkipWithError(encoder.failure().c_str());
      return;
    }
  }
  state.counters["ms_per_frame"] = median(wall);
  state.counters["cpu_ms_per_frame"] = median(processor);
  state.counters["file_kib"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
}
BENCHMARK(BM_VideoEncoderPerFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgNames({"n", "format"})
    ->ArgsProduct({{126, 510}, {0, 1, 2}});

}  // namespace
