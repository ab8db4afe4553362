/*
 * Decides whether two paths name one file, and uses that to find clashes among the session's
 * files. Where both files exist it compares the files themselves; otherwise it compares resolved
 * absolute paths. The command line's files are checked pairwise before anything runs.
 * remember_session_files stores the replay path, so that a path asked for later can be checked
 * against it and against the recording, video and picture folder those modules report.
 */
#include "session_files.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "options.h"
#include "picture_export.h"
#include "session_recorder.h"
#include "video_recorder.h"

namespace fs = std::filesystem;

namespace {

// A session file as the option that named it shows it; picture_folder marks a path that is a
// folder of pictures rather than one file.
struct NamedFile {
  const char* option;
  std::string path;
  bool picture_folder = false;
};

std::string replay_read;

// A path with every link resolved, as far as it exists; a link to a file not made yet leads
// to where that file will be.
fs::path resolved(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  // Follows links one at a time, at most 40 hops so that a loop of links ends; a relative target
  // is taken from the link's own folder.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(absolute, error)); ++hops) {
    const fs::path target = fs::read_symlink(absolute, error);
    if (error) break;
    absolute = absolute.parent_path() / target;
  }
  const fs::path canonical = fs::weakly_canonical(absolute, error);
  // When weakly_canonical fails, the lexically normalised path still makes ./a and a compare
  // equal.
  return error ? absolute.lexically_normal() : canonical;
}

// Whether `picture` is a picture the session of pictures in `folder` would write.
bool picture_inside(const NamedFile& folder, const NamedFile& picture) {
  return folder.picture_folder && is_picture_name(picture.path) &&
         same_file(folder.path, resolved(picture.path).parent_path().string());
}

// Why `a` and `b` may not both be written, if they may not.
std::optional<std::string> clash(const NamedFile& a, const NamedFile& b) {
  const auto named = [](const NamedFile& file) { return std::string(file.option) + " " + file.path; };
  if (same_file(a.path, b.path)) return named(a) + " and " + named(b) + " name the same file";
  if (picture_inside(a, b)) return named(b) + " is a picture that " + named(a) + " writes";
  if (picture_inside(b, a)) return named(a) + " is a picture that " + named(b) + " writes";
  return std::nullopt;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  return resolved(a) == resolved(b);
}

std::optional<std::string> clash_among_session_files(const ProgramOptions& options) {
  std::vector<NamedFile> files;
  if (!options.replay_path.empty()) files.push_back({"--replay", options.replay_path});
  if (!options.record_path.empty()) files.push_back({"--record", options.record_path});
  if (!options.video_path.empty()) files.push_back({"--video", options.video_path});
  if (!options.png_dir.empty()) files.push_back({"--png", options.png_dir, true});
  // Checks each pair once, the earlier file against the later one, so the message names them in
  // the order replay, record, video, png.
  for (std::size_t later = 1; later < files.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (auto why = clash(files[earlier], files[later])) return *why + "; each needs its own";
    }
  }
  return std::nullopt;
}

void remember_session_files(const ProgramOptions& options) { replay_read = options.replay_path; }

std::optional<std::string> clash_with_session_files(const std::string& path) {
  const NamedFile asked{"", path};
  const NamedFile in_use[] = {{"--replay", replay_read},
                              {"the recording", recording_file()},
                              {"the video", video_file()},
                              {"--png", picture_export_folder(), true}};
  for (const NamedFile& file : in_use) {
    if (!file.path.empty() && (same_file(path, file.path) || picture_inside(file, asked))) {
      return "the session reads or writes that file (" + std::string(file.option) + " " +
             file.path + ")";
    }
  }
  return std::nullopt;
}
