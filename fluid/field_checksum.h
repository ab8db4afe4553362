// A fingerprint of the simulation's fields, to tell two runs apart or show them equal: 64-bit
// FNV-1a over the bytes of the fields as stored.
#pragma once

#include <cstdint>

#include "fluid_state.h"

// Over u, v, u_prev, v_prev, dens and dens_prev: the fields a step writes.
std::uint64_t stepped_fields_checksum(const FluidState& state);

// Over those and the obstacle mask after them: the whole state a session leaves.
std::uint64_t field_checksum(const FluidState& state = fluid);
