// The files a session reads and writes: the recording it replays, the recording, the video and
// the pictures it makes. No two may be one file, whatever the paths say: an output over the
// replay or over another output would destroy what the session needs or makes.
#pragma once

#include <optional>
#include <string>

struct ProgramOptions;

// The first two of the command line's files that are one, as the one line to print: status 2,
// before anything is made. The picture folder clashes with a file that is the folder or a
// picture name inside it.
std::optional<std::string> clash_among_session_files(const ProgramOptions& options);

// Remembers the replay and the picture folder the command line named, which the control panel
// must not write over.
void remember_session_files(const ProgramOptions& options);

// The reason, when `path` is a file this session reads or writes now (its replay, recording,
// video or pictures), that nothing else may be written there.
std::optional<std::string> clash_with_session_files(const std::string& path);

// Whether `a` and `b` name one file: by the file itself where both exist (links, hard links,
// ./a and a), else by their paths made absolute with every link resolved.
bool same_file(const std::string& a, const std::string& b);
