#include "simulation_settings.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

std::string found(std::string_view word) { return ", found \"" + std::string(word) + "\""; }

constexpr struct {
  ViewDrawing drawing;
  std::string_view name;
} kDrawingNames[] = {
    {ViewDrawing::Cells, "cells"}, {ViewDrawing::Layers, "layers"}, {ViewDrawing::Smooth, "smooth"}};

}  // namespace

bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool SimulationSettings::operator==(const SimulationSettings& other) const {
  return grid == other.grid && same_bits(dt, other.dt) && same_bits(diff, other.diff) &&
         same_bits(visc, other.visc);
}

std::variant<int, std::string> read_grid(std::string_view word) {
  int n = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (error != std::errc{} || end != word.data() + word.size() || n < kSmallestGrid ||
      n > kLargestGrid || (n + 2) % kGridStep != 0) {
    return "expected N from " + std::to_string(kSmallestGrid) + " to " +
           std::to_string(kLargestGrid) + " with N + 2 a multiple of 32 (30, 62, 94, 126, ..., " +
           std::to_string(kLargestGrid) + ")" + found(word);
  }
  return n;
}

std::variant<float, std::string> read_rate(std::string_view word, RateKind kind) {
  float value = 0.0f;
  // from_chars rounds the decimal straight to the nearest float, as a literal does: "0.2"
  // gives the bits of the built-in 0.2f. Out of a float's range it refuses.
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  const bool number = error == std::errc{} && end == word.data() + word.size() &&
                      std::isfinite(value) && value >= 0.0f;
  if (!number || (kind == RateKind::TimeStep && value == 0.0f)) {
    return std::string(kind == RateKind::TimeStep
                           ? "expected a finite decimal number greater than 0"
                           : "expected a finite decimal number, 0 or more") +
           found(word);
  }
  // "-0" is zero: stored as +0, so that a session given it keeps the default settings (and
  // its recording no settings line) where the default is 0.
  return value == 0.0f ? 0.0f : value;
}

std::string rate_text(float value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc{} ? std::string(text, end) : std::string();
}

std::variant<ViewDrawing, std::string> read_drawing(std::string_view word) {
  for (const auto& [drawing, name] : kDrawingNames) {
    if (word == name) return drawing;
  }
  return "expected cells, layers or smooth" + found(word);
}

std::string_view drawing_name(ViewDrawing drawing) {
  for (const auto& [known, name] : kDrawingNames) {
    if (known == drawing) return name;
  }
  return "cells";
}
