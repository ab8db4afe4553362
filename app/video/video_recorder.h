// A video of the session: every frame drawn, handed over by the frame loop, is encoded and
// written by an encoder thread of its own, fed through a short queue. The window's record
// button and --video both start and stop it here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Creates the video at `path` (an existing file only with `overwrite`), `fps` frames a
// second, in the format its extension names (video_refusal tells beforehand whether one
// can be written), and starts its encoder thread. On failure prints one line on `err` and
// returns false; nothing is recorded then.
bool start_video(const std::string& path, int fps, bool overwrite, std::FILE* err = stderr);

bool video_recording();
// The file being written, empty when none.
std::string video_file();

// Hands a drawn frame (`height` rows of `width` pixels, 3 bytes RGB each, bottom row first) to
// the encoder thread, after waiting while the queue is full: the frame loop never runs ahead of
// the encoder by more than a few frames, and no frame is dropped. A write that failed ends the
// session with status 1; the video then plays up to where it last ended whole.
void hand_video_frame(int width, int height, const unsigned char* rgb);

// Frames the encoder thread has encoded so far.
std::int64_t video_frames_encoded();

// Ends the video: the frames handed are encoded and the file is closed, its end written.
// False after one line on `err` when a write failed; the file then plays up to where it last
// ended whole. A video that never got a frame is removed, and one line says so.
bool stop_video(std::FILE* err = stderr);

// Ends the video and removes its file, for a session that ends before it begins.
void abandon_video();

// Ends a video still being recorded when the program ends, whatever ends it (Escape, the end
// of a replay or of --frames, a failed step). A write that fails then is one line and exit
// status 1. Registered once, before the session runs.
void stop_video_at_exit();
