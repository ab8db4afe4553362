/*
 * Turns the program's arguments into ProgramOptions in stages, and any stage can end the run with
 * a one-line error and status 2. shape_fault first checks the line's form against the spellings
 * that option_shapes collects from the registered options. CLI11 then parses, storing settings and
 * whole numbers as raw text. read_settings and read_values convert that text with the program's
 * own readers, so every refusal is in the program's words. Help and version are answered only
 * after every value has been read, and conflict_in checks combinations last, so all options must
 * be registered before option_shapes runs.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string_view>

#include "frame_limits.h"
#include "parser_refusals.h"
#include "program_messages.h"
#include "step_settings.h"

namespace {

// Highest value read_values accepts for --video-fps; the range is 1 to 240 inclusive.
constexpr long long kMostVideoFps = 240;

// Footer printed by --help after the option list; it describes GLUT's options, the mouse and the
// keys.
constexpr const char* kInputHelp = R"(X options, handed to GLUT (not with --headless, but for -geometry WxH):
  -display NAME  -geometry WxH+X+Y  -iconic  -direct  -indirect  -gldebug  -sync
Mouse:
  right click        a burst of density at the pointer, pushing outwards
  left drag          momentum from the pointer's movement
  left press, drag   with obstacle painting on ('B'): flips cells between fluid and obstacle
Keys:
  Escape  quit              space  one step (while paused)   s  pause / resume
  d  density view           v  velocity view                 b  obstacle view
  g  grid view              B  obstacle painting             f  density source at the bottom
  c  print the fields after each step                        r  clear fields and obstacles
  F1  the control panel: settings, what the fluid holds, recording and pictures
Without a display, run under a virtual X server: xvfb-run velmar_stable_fluids, or use
--headless with --replay FILE or --frames N.)";

// Lists "-h, --help" with a space after the comma, as other programs' help does.
class HelpFormatter : public CLI::Formatter {
 public:
  // Copies CLI11's name and adds a space after each comma, so "-h,--help" becomes "-h, --help";
  // every other character is kept as it is.
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string spaced;
    for (const char character : CLI::Formatter::make_option_name(option, positional)) {
      spaced += character;
      if (character == ',') spaced += ' ';
    }
    return spaced;
  }
};

// --help and --version are plain flags, acted on only once the whole line has parsed: an
// unknown option or a bad value beside them is still an error.
struct InfoRequests {
  bool help = false;
  bool version = false;
};

// Values as typed, read once the whole line has parsed, so that every refusal of a value is
// in the program's words.
struct SettingsText {
  // Each string stays empty unless its option is given; readers check app.count first, so an empty
  // string never stands in for an absent option.
  std::string grid, dt, diff, visc;
  std::string drawing, frames, every, workers, video_fps;
};

// Only the text is stored here; ChosenSettings gets a value only after read_settings has checked
// it.
void add_settings(CLI::App& app, SettingsText& text) {
  app.add_option("--grid", text.grid, "interior cells per side: 30 to 1022 with N + 2 a multiple "
                                      "of 32 (default 126); finer grids cost more per step")
      ->option_text("N");
  app.add_option("--dt", text.dt, "time step of one simulation step (default 0.2)")
      ->option_text("X");
  app.add_option("--diff", text.diff, "diffusion rate of density (default 0.5)")
      ->option_text("X");
  app.add_option("--visc", text.visc, "viscosity, the diffusion rate of velocity (default 0)")
      ->option_text("X");
}

// Each setting given, read and checked; the first bad one is the fault returned.
std::optional<std::string> read_settings(const CLI::App& app, const SettingsText& text,
                                         ChosenSettings& chosen) {
  // Builds "option: reason", for example "--grid: " followed by what read_grid refused.
  const auto fault = [](const char* name, const std::string& what) {
    return std::string(name) + ": " + what;
  };
  // A count of zero means the option was absent; chosen.grid is then left as it was.
  if (app.count("--grid") != 0) {
    auto grid = read_grid(text.grid);
    if (auto* what = std::get_if<std::string>(&grid)) return fault("--grid", *what);
    chosen.grid = std::get<int>(grid);
  }
  // Binds each rate's name to its text and to the optional it fills, so one loop reads all three:
  // --dt is read as a time step, --diff and --visc as diffusion rates; the references are into
  // text and chosen, which outlive the loop.
  const struct {
    const char* name;
    const std::string& word;
    RateKind kind;
    std::optional<float>& value;
  } rates[] = {{"--dt", text.dt, RateKind::TimeStep, chosen.dt},
               {"--diff", text.diff, RateKind::Diffusion, chosen.diff},
               {"--visc", text.visc, RateKind::Diffusion, chosen.visc}};
  // Read in the order dt, diff, visc; the first refusal returns, and rates read before it are
  // already stored in chosen.
  for (const auto& [name, word, kind, value] : rates) {
    if (app.count(name) == 0) continue;
    auto rate = read_rate(word, kind);
    if (auto* what = std::get_if<std::string>(&rate)) return fault(name, *what);
    value = std::get<float>(rate);
  }
  return std::nullopt;
}

// The other values: whole numbers in their ranges, the drawing by name, paths not empty.
std::optional<std::string> read_values(const CLI::App& app, const SettingsText& text,
                                       ProgramOptions& options) {
  // Each row holds the option, its text, the inclusive range handed to read_whole_number, and a
  // captureless lambda, used as a function pointer, that stores the number in its field.
  const struct {
    const char* name;
    const std::string& word;
    long long lowest, highest;
    void (*store)(ProgramOptions&, long long);
  } whole_numbers[] = {
      {"--frames", text.frames, 0, kMostFrames,
       [](ProgramOptions& o, long long n) { o.frames = n; }},
      {"--every", text.every, 1, kMostFrames,
       [](ProgramOptions& o, long long n) { o.png_every = n; }},
      {"--workers", text.workers, 1, kMostStepWorkers,
       [](ProgramOptions& o, long long n) { o.workers = static_cast<unsigned>(n); }},
      {"--video-fps", text.video_fps, 1, kMostVideoFps,
       [](ProgramOptions& o, long long n) { o.video_fps = static_cast<int>(n); }},
  };
  // For example "--every 0" is below its lowest value of 1 and returns "--every: " followed by the
  // reader's reason; --workers and --video-fps are narrowed only after their range has been
  // checked.
  for (const auto& [name, word, lowest, highest, store] : whole_numbers) {
    if (app.count(name) == 0) continue;
    const auto number = read_whole_number(word, lowest, highest);
    // The parentheses make ": " + *what a std::string first, since name is a const char* and two
    // pointers cannot be added.
    if (const auto* what = std::get_if<std::string>(&number)) return name + (": " + *what);
    store(options, std::get<long long>(number));
  }
  if (app.count("--draw") != 0) {
    const auto drawing = read_drawing(text.drawing);
    if (const auto* what = std::get_if<std::string>(&drawing)) return "--draw: " + *what;
    options.drawing = std::get<ViewDrawing>(drawing);
  }
  // These needs are checked only after the values have been read, so a bad "--every x" is reported
  // before the missing --png.
  if (app.count("--every") != 0 && app.count("--png") == 0) return "--every needs --png DIR";
  if (app.count("--video-fps") != 0 && app.count("--video") == 0) {
    return "--video-fps needs --video FILE";
  }
  // CLI11 stores the paths straight into options, and an empty path means "off" there; this table
  // refuses an empty path given outright, e.g. --png "" gives --png: expected DIR, found "".
  const struct {
    const char* name;
    const std::string& path;
    const char* kind;
  } paths[] = {{"--record", options.record_path, "FILE"},
               {"--replay", options.replay_path, "FILE"},
               {"--png", options.png_dir, "DIR"},
               {"--video", options.video_path, "FILE"}};
  for (const auto& [name, path, kind] : paths) {
    if (app.count(name) != 0 && path.empty()) {
      return std::string(name) + ": expected " + kind + ", found \"\"";
    }
  }
  return std::nullopt;
}

// Every option as the command line spells it, for the check of the line's shape.
std::vector<OptionShape> option_shapes(const CLI::App& app) {
  // The shape check gets every spelling of every option: a flag has empty value text, so it takes
  // no value, and any other option carries its placeholder, such as "N" for --grid.
  std::vector<OptionShape> shapes;
  for (const CLI::Option* option : app.get_options()) {
    // A maximum of zero expected items is how CLI11 marks a flag.
    const bool flag = option->get_items_expected_max() == 0;
    // CLI11 keeps long names without their dashes and short names without theirs, so each is
    // prefixed here.
    for (const std::string& name : option->get_lnames()) {
      shapes.push_back({.name = "--" + name, .value_text = flag ? "" : option->get_option_text()});
    }
    for (const std::string& name : option->get_snames()) {
      shapes.push_back({.name = "-" + name, .value_text = flag ? "" : option->get_option_text()});
    }
  }
  // GLUT's options that take a value are left to the program only when the value is missing.
  shapes.push_back({.name = "-display", .value_text = "NAME"});
  shapes.push_back({.name = "-geometry", .value_text = "WxH+X+Y"});
  return shapes;
}

void add_options(CLI::App& app, ProgramOptions& options, SettingsText& text,
                 InfoRequests& asked) {
  // Called with no arguments, this removes CLI11's own help flag, so the parser never prints help
  // or exits by itself; -h and --help become the plain flag below.
  app.set_help_flag();
  app.add_flag("-h,--help", asked.help, "print this help and exit");
  app.add_flag("--version", asked.version, "print the version and exit");
  // The name is converted by read_drawing in read_values; until then it is only text.
  app.add_option("--draw", text.drawing, "cells (default): cell by cell; layers: obstacles and "
                                         "density as one image, the other views one batch each, "
                                         "far faster under software rendering; smooth: layers "
                                         "with the density blended between cell centres")
      ->option_text("cells|layers|smooth");
  // Paths and flags go straight into options; only the numbers and the drawing pass through text.
  app.add_option("--record", options.record_path, "write every input event to FILE")
      ->option_text("FILE");
  app.add_flag("--overwrite", options.overwrite,
               "let --record and --video replace an existing FILE, and --png the pictures in "
               "DIR");
  app.add_option("--replay", options.replay_path,
                 "replay the input recorded in FILE, frame for frame")
      ->option_text("FILE");
  app.add_flag("--headless", options.headless,
               "no window or X display: run the frames of --replay or --frames");
  app.add_option("--frames", text.frames, "with --headless: run N frames (default: to the recorded "
                                          "Escape, or one frame past the last event)")
      ->option_text("N");
  app.add_flag("--checksum", options.checksum, "print a checksum of the fields at exit");
  app.add_option("--png", options.png_dir, "write the picture of every K-th frame to DIR")
      ->option_text("DIR");
  app.add_option("--every", text.every, "with --png: a picture every K frames (1)")
      ->option_text("K");
  app.add_option("--video", options.video_path,
                 "write every frame drawn, as --png pictures it, to FILE as a video: .mp4 "
                 "(H.264), .webm (VP9) or .gif")
      ->option_text("FILE");
  app.add_option("--video-fps", text.video_fps, "with --video: frames a second (30)")
      ->option_text("N");
  app.add_flag("--guard", options.guard,
               "clear the fields when a step leaves an infinite or NaN value");
  app.add_flag("--panel", options.panel,
               "show the control panel at start (F1 shows and hides it at any time)");
  app.add_flag("--overlap", options.overlap,
               "in the window, draw each frame while the next frame's step runs beside it; the "
               "fields, recordings and pictures are the same");
  app.add_option("--workers", text.workers,
                 "threads that share each step (default: the cores, at most one per 32 cells "
                 "of a grid line; on two cores, one below --grid 510); the results are the same "
                 "with any number")
      ->option_text("N");
}

// Combinations the parser cannot express; empty when the options fit together.
std::string conflict_in(const ProgramOptions& options) {
  // The first combination that applies is returned: "--headless --panel" with neither --replay nor
  // --frames reports the missing replay or frames first.
  if (options.headless && options.replay_path.empty() && !options.frames) {
    return "--headless needs --replay FILE or --frames N";
  }
  // frames is set only when --frames was given, and 0 is within its range, so even "--frames 0"
  // needs --headless.
  if (options.frames && !options.headless) return "--frames needs --headless";
  if (options.panel && options.headless) return "--panel needs the window, not --headless";
  if (options.overwrite && options.record_path.empty() && options.png_dir.empty() &&
      options.video_path.empty()) {
    return "--overwrite needs --record FILE, --png DIR or --video FILE";
  }
  return {};
}

// Returns 2, the status ParsedCommandLine gives for an error, after printing the reason with ";
// see --help" appended.
int report_error(std::FILE* err, const std::string& what) {
  print_message(err, "%s; see --help", what.c_str());
  return 2;
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments, std::FILE* out,
                                     std::FILE* err) {
  CLI::App app{"An interactive two-dimensional fluid simulation.", std::string(kProgramName)};
  app.footer(kInputHelp);
  app.formatter(std::make_shared<HelpFormatter>());
  // An option given twice takes its last value, as most Unix programs do.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  ProgramOptions options;
  InfoRequests asked;
  SettingsText text;
  add_options(app, options, text, asked);
  add_settings(app, text);

  // Runs before CLI11 parses and after both add calls, since option_shapes reads the registered
  // options.
  if (const auto fault = shape_fault(arguments, option_shapes(app))) {
    return report_error(err, *fault);
  }
  // The pointers borrow from arguments, which outlives the parse; the first argument is the
  // program name, which CLI11 treats as argv[0].
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError&) {
    // The line's shape was checked above; whatever else the parser refuses is told here in
    // the program's words, never the parser's.
    return report_error(err, "expected the options as --help lists them");
  }
  // Settings are read before the other values, so a bad --grid is reported ahead of a bad
  // --frames.
  if (const auto fault = read_settings(app, text, options.settings)) {
    return report_error(err, *fault);
  }
  if (const auto fault = read_values(app, text, options)) return report_error(err, *fault);
  // Reached only once every value has been read: "--help --grid x" still fails, while "--help
  // --frames 5" prints help, because conflicts are checked later.
  if (asked.help) {
    std::fputs(app.help().c_str(), out);
    return 0;
  }
  if (asked.version) {
    std::fprintf(out, "%s %s\n", kProgramName.data(), VELMAR_VERSION);
    return 0;
  }
  // Checked last, on the finished options, as the parser cannot express these combinations.
  if (const std::string conflict = conflict_in(options); !conflict.empty()) {
    return report_error(err, conflict);
  }
  return options;
}
