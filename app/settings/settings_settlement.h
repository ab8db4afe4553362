// Which grid and physics a session starts with, when the command line and a recording both
// have a say.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "simulation_settings.h"

// The settings the command line names; those it leaves out are unset.
struct ChosenSettings {
  std::optional<int> grid = std::nullopt;
  std::optional<float> dt = std::nullopt;
  std::optional<float> diff = std::nullopt;
  std::optional<float> visc = std::nullopt;
};

// The settings a session runs with: those a recording states, else those the command line
// chose, else the defaults. An option that differs from what the recording states is the
// fault returned, in one line naming both.
std::variant<SimulationSettings, std::string> settle_settings(
    const ChosenSettings& chosen, const std::optional<SimulationSettings>& recorded,
    const std::string& recording_name);
