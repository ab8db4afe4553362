// The page's session: started from the address's options and, for a replay, a recording's
// text, checked as the program checks its command line and --replay, then run frame by frame.
#pragma once

#include <string>

// The options as the command line spells them, one a line ("--grid\n62\n--dt\n0.1"), and the
// recording's text and name (empty text: no replay). False after a refusal, whose line
// page_refusal() then holds; nothing runs then.
bool begin_page_session(const std::string& options, const std::string& recording,
                        const std::string& recording_name);

// The refusal of the last begin, as the program prints it on standard error.
const std::string& page_refusal();

// Frames a replay needs, as a headless replay runs them; 0 without a replay.
long long page_replay_frames();

// Where the page's session is recorded as it runs, from its start (MEMFS).
inline constexpr const char* kPageRecordingPath = "/session.rec";
