/*
 * A requested path is held until the next save_asked_picture, which writes the drawn frame and
 * records the outcome in a message the panel reads.
 */
#include "panel_pictures.h"

#include "frame_export.h"
#include "session_files.h"

namespace {
std::string asked_path;
std::string message;
}  // namespace

void ask_for_picture(const std::string& path) {
  asked_path = path;
  // An empty path leaves no pending request, only this message.
  if (asked_path.empty()) message = "expected a file name for the picture";
}

void save_asked_picture() {
  if (asked_path.empty()) return;
  if (const auto clash = clash_with_session_files(asked_path)) {
    message = asked_path + ": " + *clash;
    asked_path.clear();
    return;
  }
  std::string error;
  message = save_drawn_frame(asked_path, error) ? "Saved " + asked_path
                                                  : asked_path + ": " + error;
  asked_path.clear();
}

const std::string& picture_message() { return message; }
