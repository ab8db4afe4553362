// The --video path, checked before the session runs, as --png checks its folder.
#pragma once

#include <cstdio>
#include <string>

// Whether start_video could make a video at `path`, `fps` frames a second, without making
// it: its extension names a format whose encoder is installed and which plays that rate, and
// the file can be written (an existing one only with `overwrite`; else the folder must take a
// new file, which only making one proves). On failure prints one line on `err` and returns
// false.
bool video_path_usable(const std::string& path, int fps, bool overwrite,
                       std::FILE* err = stderr);
