/*
 * Starts the page's session in the program's own steps. The options are split into command-line
 * arguments and parsed, and any recording is read. Its settings are settled against the chosen
 * ones, applied, and its events queued for replay, before recording to kPageRecordingPath begins.
 * Whatever a step writes to its error stream becomes the refusal.
 */
#include "page_session.h"

#include <sstream>
#include <variant>
#include <vector>

#include "captured_message.h"
#include "field_guard.h"
#include "input_route.h"
#include "options.h"
#include "program_messages.h"
#include "recording_format.h"
#include "session_recorder.h"
#include "settings_application.h"
#include "settings_settlement.h"
#include "view_drawing.h"

namespace {

std::string refusal;
long long replay_frames = 0;

// The program name goes first, as in argv, then one argument a line: "--grid\n62" gives {name,
// "--grid", "62"}.
std::vector<std::string> option_lines(const std::string& options) {
  std::vector<std::string> arguments{std::string(kProgramName)};
  std::istringstream lines(options);
  for (std::string line; std::getline(lines, line);) arguments.push_back(line);
  return arguments;
}

// The checks of the command line and of --replay, in the program's order and words.
bool prepare(const std::string& options, const std::string& recording,
             const std::string& recording_name, std::FILE* err) {
  const ParsedCommandLine parsed = parse_command_line(option_lines(options), err, err);
  // An int in place of options means the parse ended there, so no session starts.
  if (std::holds_alternative<int>(parsed)) return false;
  const ProgramOptions& chosen = std::get<ProgramOptions>(parsed);
  std::optional<SimulationSettings> recorded;
  std::vector<InputEvent> events;
  if (!recording.empty()) {
    ParsedRecording read = parse_recording(recording, recording_name);
    if (const auto* fault = std::get_if<std::string>(&read)) {
      std::fprintf(err, "%s\n", fault->c_str());
      return false;
    }
    Recording& replay = std::get<Recording>(read);
    recorded = replay.settings;
    events = std::move(replay.events);
    // The last event's frame plus one, so a last event at frame 299 needs 300 frames.
    if (!events.empty()) replay_frames = events.back().frame + 1;
  }
  const auto settled = settle_settings(chosen.settings, recorded, recording_name);
  if (const auto* fault = std::get_if<std::string>(&settled)) {
    print_message(err, "%s", fault->c_str());
    return false;
  }
  const SimulationSettings& settings = std::get<SimulationSettings>(settled);
  apply_settings(settings);
  set_field_guard(chosen.guard);
  set_view_drawing(chosen.drawing);
  choose_step_workers(1);
  start_replay(std::move(events));
  // Settings equal to the defaults are not remembered.
  if (!(settings == SimulationSettings{})) remember_starting_settings(settings);
  return start_recording(kPageRecordingPath, true, err, "recording");
}

}  // namespace

bool begin_page_session(const std::string& options, const std::string& recording,
                        const std::string& recording_name) {
  bool ready = false;
  // The lambda's error stream is captured into refusal; ready carries prepare's answer out.
  refusal = captured_message(
      [&](std::FILE* err) { ready = prepare(options, recording, recording_name, err); }, false);
  return ready;
}

const std::string& page_refusal() { return refusal; }

long long page_replay_frames() { return replay_frames; }
