// Writes the session's input events to a recording as they are handled. Each line is flushed
// at once, so a crash loses nothing that came before it.
//
// The session's events are also kept in memory, up to the most a recording may hold, so that
// a recording started while the session runs (from the control panel) holds the whole session
// from its start and replays to the same fields.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "input_event.h"
#include "simulation_settings.h"

// Whether a recording could be made at `path`, without making it: an existing file only with
// `overwrite`, else a folder that exists and is writable. On failure prints one line on `err`
// and returns false. start_recording checks again, by making it.
bool recording_path_usable(const std::string& path, bool overwrite, std::FILE* err = stderr);

// The settings line every recording of this session starts with; none for the defaults.
void remember_starting_settings(const std::optional<SimulationSettings>& settings);

// Creates the recording at `path` (an existing file only with `overwrite`) and writes its
// header, the settings line and the events handled so far. On failure prints one line on
// `err`, which starts with `asked_by`, and returns false, leaving any recording open as it
// was; otherwise that one is ended.
bool start_recording(const std::string& path, bool overwrite, std::FILE* err = stderr,
                     const char* asked_by = "--record");

// Closes the recording; the session's events go on being kept.
void stop_recording();

// The file being written, empty when none.
const std::string& recording_file();

// Appends `event` when a recording is open. A failed write ends the session with status 1;
// the lines written before it stay as they were.
void record_event(const InputEvent& event);

// What a session has handled so far, as its recording would hold it: the settings line, the
// event lines (while they fit a recording) and whether any is a set event.
struct KeptSession {
  std::optional<SimulationSettings> starting_settings;
  std::string events;
  bool whole = true;
  int version = 1;  // the least whose header allows every event kept
};

// Exchanges the process's kept session with `other`: a front end that runs several sessions in
// one process swaps each one's in while it runs.
void swap_kept_session(KeptSession& other);

// Forgets the events kept so far, for tests that run several sessions in one process.
void forget_session_events();
