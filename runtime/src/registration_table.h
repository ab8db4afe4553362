// The table of registered kernels, keyed by the identity of each kernel's host launch function.
#pragma once

#include <cstdint>
#include <string>

#include "cuda_runtime.h"
#include "fast_forms.h"

namespace runtime_detail {

// The variables through which kernel threads learn who they are; the runner writes them.
struct IndexVariables {
  dim3* threadIndex;
  dim3* blockIndex;
  dim3* blockSize;
  dim3* gridSize;
  int* warpSize;
};

// One kernel as registered: what identifies it and what the launch runner needs to run it.
struct Registration {
  void** module;
  const void* hostFunction;
  cudaEntryThunk deviceFunction;
  std::string deviceName;
  int threadLimit;
  IndexVariables indexVariables;
  runtime_fast::FastForm fastForm{};  // none until registered
  // What a launch of `measuredBlocks` blocks by the fast form lately cost on one thread, for
  // cutting the next into tiles; 0 when not measured yet. The launching thread's alone.
  std::uint64_t measuredBlocks = 0;
  double fastFormNs = 0;
};

// The registration made for `hostFunction`, or nullptr. It stays valid until the next
// registration or unregistration.
Registration* findRegistration(const void* hostFunction);

}  // namespace runtime_detail
