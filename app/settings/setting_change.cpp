/*
 * Turns setting changes to and from their text, "<name> <value>". read_setting_change parses the
 * value with the same readers the command line uses and puts the name before any refusal.
 * setting_change_text writes a change back from setting_word and the value's text. operator==
 * compares only the field the name uses, so two changes read from the same text are equal.
 */
#include "setting_change.h"

namespace {

// The one table of names, walked both ways: from a name to its word and, for the rates, from a
// word to its name.
constexpr struct {
  SettingName name;
  std::string_view word;
} kSettingWords[] = {{SettingName::Grid, "grid"},
                     {SettingName::Dt, "dt"},
                     {SettingName::Diff, "diff"},
                     {SettingName::Visc, "visc"},
                     {SettingName::Draw, "draw"},
                     {SettingName::Overlap, "overlap"}};

}  // namespace

bool SettingChange::operator==(const SettingChange& other) const {
  if (name != other.name) return false;
  switch (name) {
    case SettingName::Grid:
      return grid == other.grid;
    case SettingName::Draw:
      return drawing == other.drawing;
    case SettingName::Overlap:
      return on == other.on;
    default:
      // Dt, Diff and Visc compare their rate bit for bit, so 0 and -0 differ.
      return same_bits(rate, other.rate);
  }
}

std::string_view setting_word(SettingName name) {
  for (const auto& [known, word] : kSettingWords) {
    if (known == name) return word;
  }
  // Every SettingName is in the table, so no value of the enum reaches this fallback.
  return "grid";
}

std::variant<SettingChange, std::string> read_setting_change(std::string_view name,
                                                             std::string_view value) {
  const auto refused = [&](const std::string& what) { return std::string(name) + ": " + what; };
  SettingChange change;
  if (name == "grid") {
    auto grid = read_grid(value);
    if (auto* what = std::get_if<std::string>(&grid)) return refused(*what);
    change.grid = std::get<int>(grid);
    return change;
  }
  if (name == "draw") {
    auto drawing = read_drawing(value);
    if (auto* what = std::get_if<std::string>(&drawing)) return refused(*what);
    change.name = SettingName::Draw;
    change.drawing = std::get<ViewDrawing>(drawing);
    return change;
  }
  if (name == "overlap") {
    if (value != "on" && value != "off") {
      return refused("expected on or off, found \"" + std::string(value) + "\"");
    }
    change.name = SettingName::Overlap;
    change.on = value == "on";
    return change;
  }
  for (const auto& [known, word] : kSettingWords) {
    // Grid, Draw and Overlap have already returned above, so only dt, diff and visc can match
    // here; dt reads as a time step, which refuses 0.
    if (word != name || known == SettingName::Grid || known == SettingName::Draw) continue;
    auto rate = read_rate(value, known == SettingName::Dt ? RateKind::TimeStep : RateKind::Diffusion);
    if (auto* what = std::get_if<std::string>(&rate)) return refused(*what);
    change.name = known;
    change.rate = std::get<float>(rate);
    return change;
  }
  return "expected grid, dt, diff, visc, draw or overlap, found \"" + std::string(name) + "\"";
}

std::string setting_change_text(const SettingChange& change) {
  std::string text(setting_word(change.name));
  text += ' ';
  switch (change.name) {
    case SettingName::Grid:
      return text + std::to_string(change.grid);
    case SettingName::Draw:
      return text + std::string(drawing_name(change.drawing));
    case SettingName::Overlap:
      return text + (change.on ? "on" : "off");
    default:
      return text + rate_text(change.rate);
  }
}
