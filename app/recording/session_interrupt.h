// Ctrl-C, kill and a closed terminal (SIGINT, SIGTERM, SIGHUP) end a session as Escape does, at
// the next frame's start: the recording ends with that Escape, so that its replay ends at the
// same frame, and the video, the pictures and the checksum are finished as at any other end.
// The exit status is then 128 plus the signal's number. A second signal ends the program at
// once, by the signal.
#pragma once

// Installed when the session begins.
void end_session_on_signals();

// True once a signal has asked the session to end.
bool session_interrupted();

// Records Escape at this frame and exits with the signal's status.
[[noreturn]] void end_interrupted_session();
