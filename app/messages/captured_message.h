// A message the program would print, kept as text instead, for a front end that shows it
// elsewhere (the control panel, the web page).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// What `write` prints on the stream it is given, without the trailing newlines; with
// `without_program_name`, also without the "velmar_stable_fluids: " it starts with.
std::string captured_message(const std::function<void(std::FILE*)>& write,
                             bool without_program_name = true);
