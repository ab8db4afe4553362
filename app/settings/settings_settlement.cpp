/*
 * Merges a recording's settings with the command line's. The recording is the base, or the
 * defaults when there is none. Each option the command line sets must match the recording exactly,
 * or the merge ends with the first contradiction, checked grid first, then dt, diff and visc.
 */
#include "settings_settlement.h"

std::variant<SimulationSettings, std::string> settle_settings(
    const ChosenSettings& chosen, const std::optional<SimulationSettings>& recorded,
    const std::string& recording_name) {
  SimulationSettings settings = recorded.value_or(SimulationSettings{});
  const auto contradiction = [&](const char* name, const std::string& asked,
                                 const std::string& stated) {
    return "--" + std::string(name) + " " + asked + " contradicts the recording " +
           recording_name + ", made with " + name + " " + stated;
  };
  if (chosen.grid) {
    if (recorded && *chosen.grid != recorded->grid) {
      return contradiction("grid", std::to_string(*chosen.grid), std::to_string(recorded->grid));
    }
    settings.grid = *chosen.grid;
  }
  const struct {
    const char* name;
    const std::optional<float>& asked;
    float SimulationSettings::*setting;
  } rates[] = {{"dt", chosen.dt, &SimulationSettings::dt},
               {"diff", chosen.diff, &SimulationSettings::diff},
               {"visc", chosen.visc, &SimulationSettings::visc}};
  for (const auto& [name, asked, setting] : rates) {
    if (!asked) continue;
    // Rates match bit for bit, so "--dt 0.10" agrees with a recorded 0.1, since both round to the
    // same float.
    if (recorded && !same_bits(*asked, (*recorded).*setting)) {
      return contradiction(name, rate_text(*asked), rate_text((*recorded).*setting));
    }
    settings.*setting = *asked;
  }
  return settings;
}
