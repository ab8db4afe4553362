// Recordings from a script: read with the program's parser and settled with its rules, and a
// session written as one that the program replays to the same fields.
#pragma once

#include <string>
#include <vector>

#include "input_event.h"
#include "settings_settlement.h"
#include "simulation_session.h"

struct LoadedRecording {
  SimulationSettings settings;
  std::vector<InputEvent> events;
};

// The recording at `path` with the settings it states, else `chosen`, else the defaults;
// refused (std::invalid_argument) in the program's words, "FILE:LINE: what was expected".
LoadedRecording load_recording(const std::string& path, const ChosenSettings& chosen);

// Runs `session` through the events it was given to replay, to their end or Escape.
void replay_to_end(SimulationSession& session);

// Writes the session's events as a recording at `path` (an existing file only with
// `overwrite`), ending with the Escape that stops the program's replay at this frame, once a
// replay of it has been checked to give the session's fields. Refused (std::invalid_argument)
// for a session changed outside its events: a push, or arrays written.
void save_recording(SimulationSession& session, const std::string& path, bool overwrite);
