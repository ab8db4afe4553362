/*
 * Hashes the fluid's fields with 64-bit FNV-1a over their raw bytes: stepped_fields_checksum folds
 * six fields in a fixed order, and field_checksum carries that hash on over the obstacle mask.
 */
#include "field_checksum.h"

#include <vector>

namespace {

constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325;
constexpr std::uint64_t kPrime = 0x100000001b3;

// The field's bytes as stored, (N+2)^2 cells of 4 bytes.
template <typename Cell>
std::uint64_t fold(std::uint64_t hash, const std::vector<Cell>& field) {
  const auto* byte = reinterpret_cast<const unsigned char*>(field.data());
  const std::size_t bytes = field.size() * sizeof(Cell);
  // Each byte is xored in before the multiply, which is FNV-1a's order; swapping the two steps
  // gives other values.
  for (std::size_t k = 0; k < bytes; ++k) hash = (hash ^ byte[k]) * kPrime;
  return hash;
}

}  // namespace

std::uint64_t stepped_fields_checksum(const FluidState& state) {
  std::uint64_t hash = kOffsetBasis;
  // The list's order is part of the result, so reordering it changes every checksum.
  for (const std::vector<float>* field : {&state.u, &state.v, &state.u_prev, &state.v_prev,
                                          &state.dens, &state.dens_prev}) {
    hash = fold(hash, *field);
  }
  return hash;
}

std::uint64_t field_checksum(const FluidState& state) {
  return fold(stepped_fields_checksum(state), state.boundary);
}
