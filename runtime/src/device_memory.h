// What the rest of the runtime asks of the device memory table.
#pragma once

#include <cstdint>

namespace runtime_detail {

// The address of the live device buffer that holds byte `address`, or 0 if none does.
std::uintptr_t bufferHolding(std::uintptr_t address);

}  // namespace runtime_detail
