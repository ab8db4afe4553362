// Frames per second of the window under Xvfb with --draw=layers, without and with --video
// out.mp4, measured in turn (medians of three 2.5 s windows): the empty grid running, then
// density over the grid running; on the default grid or on the one `--grid N` names.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "window_timing.h"

using namespace std::chrono_literals;

int main(int argc, char** argv) {
  int grid_n = 126;
  if (argc == 3 && std::string(argv[1]) == "--grid") {
    grid_n = std::atoi(argv[2]);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: video_window_bench [--grid N]\n");
    return 2;
  }
  char dir_template[] = "/tmp/velmar-video-window-bench-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template, grid = std::to_string(grid_n);
  TimedWindow runs[2];
  if (!runs[0].start("layers", {"--draw=layers", "--grid", grid}, dir) ||
      !runs[1].start("video", {"--draw=layers", "--grid", grid, "--video", dir + "/out.mp4"},
                     dir)) {
    std::fprintf(stderr, "could not start the programs under Xvfb\n");
    return 1;
  }
  const int side = runs[0].x.capture().width;
  std::printf("grid of %d x %d interior cells, window of %d x %d pixels, --draw=layers\n", grid_n,
              grid_n, side, side);
  const auto phase = [&](const char* scene) {
    for (TimedWindow& run : runs) kill(run.program.pid(), SIGSTOP);
    const std::vector<FrameSample> medians = measure_in_turn(runs, 3);
    std::printf("%-30s without: %6.1f fps   with --video: %6.1f fps   ratio %.2f\n", scene,
                medians[0].fps, medians[1].fps, medians[1].fps / medians[0].fps);
    std::fflush(stdout);
    for (TimedWindow& run : runs) kill(run.program.pid(), SIGCONT);
  };
  phase("empty grid, running");
  for (TimedWindow& run : runs) spread_density(run, grid_n, side);
  std::this_thread::sleep_for(6s);
  phase("density over the grid, running");
  std::filesystem::remove_all(dir);
  return 0;
}
