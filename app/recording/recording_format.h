// The text form of a recorded session:
//
//   velmar-recording 1
//   #velmar-settings grid <N> dt <X> diff <X> visc <X>
//   # lines starting with '#' are comments; blank lines are ignored
//   <frame> key <code> <x> <y>
//   <frame> mouse <button> <state> <x> <y>
//   <frame> motion <x> <y>
//   <frame> reshape <width> <height>
//   <frame> set <name> <value>        (grid, dt, diff, visc or draw; version 2 only)
//
// Frames count the redraws before the event was handled and never decrease. The settings
// line, at most one and before the first event, states the grid and physics the session
// started with; readers that know nothing of it take it for a comment, so the version stays 1.
// A recording with a set event is version 2, which older readers refuse rather than replay
// wrongly; one without is version 1, as it always was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bounded_lines.h"
#include "input_event.h"
#include "simulation_settings.h"

inline constexpr std::string_view kRecordingHeader = "velmar-recording 1";
inline constexpr std::string_view kRecordingHeaderWithSettingChanges = "velmar-recording 2";
// With `set overlap`, which readers of version 2 do not know and so must refuse.
inline constexpr std::string_view kRecordingHeaderWithOverlap = "velmar-recording 3";
// The headers by version, from 1.
inline constexpr std::string_view kRecordingHeaders[] = {
    kRecordingHeader, kRecordingHeaderWithSettingChanges, kRecordingHeaderWithOverlap};

// The least version whose header allows `event`: 1, 2 for a set event, 3 for `set overlap`.
int recording_version_of(const InputEvent& event);
inline constexpr std::string_view kSettingsWord = "#velmar-settings";

// One event as a line of the file, without the newline.
std::string format_event(const InputEvent& event);

// What a recording's line could not hold of `event` (a key code past 255, a negative width),
// in the words the line would be refused with; none when it reads back as it is.
std::optional<std::string> event_fault(const InputEvent& event);

// The settings line, without the newline; each value reads back to the same bits.
std::string format_settings(const SimulationSettings& settings);

struct Recording {
  std::optional<SimulationSettings> settings;  // none: the replay takes them from its options
  std::vector<InputEvent> events;
  bool operator==(const Recording&) const = default;
};

// How much is read before a recording is refused. A pipe, a device or a runaway generator may
// never end; these keep memory bounded: 16 MiB holds some 700,000 events, hours of dragging.
inline constexpr ReadLimits kRecordingLimits{.longest_line = 4096, .most_bytes = 16 << 20};

// Either the recording, or the first fault as "NAME:LINE: what was expected"; a recording over
// the limits is refused as soon as reading passes them, at the line where it stopped.
using ParsedRecording = std::variant<Recording, std::string>;
ParsedRecording parse_recording(std::string_view text, const std::string& name,
                                const ReadLimits& limits = kRecordingLimits);

// Reads and checks the recording `source` delivers, however it is delivered.
ParsedRecording read_recording_from(const ByteSource& source, const std::string& name,
                                    const ReadLimits& limits = kRecordingLimits);

// Reads and checks the file named `path`; unreadable files are reported like faults.
ParsedRecording read_recording(const std::string& path,
                               const ReadLimits& limits = kRecordingLimits);
