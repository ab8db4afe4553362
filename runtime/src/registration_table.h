// The table of registered kernels, keyed by the identity of each kernel's host launch function.
#pragma once

#include <cstdint>

#include "fast_forms.h"
#include "launch_graph.h"
#include "runtime_testing.h"

namespace runtime_detail {

// One kernel as registered: what the program handed over (as tests see it), its fast form, and
// what that cost on one thread for `measuredBlocks` blocks (0: not measured), for sharing.
struct Registration {
  runtime_testing::RegisteredFunction function;
  runtime_fast::FastForm fastForm{};  // none until registered
  std::uint64_t measuredBlocks = 0;
  double fastFormNs = 0;
  unsigned launchesAlone = 0;  // before it is shared again
  unsigned lastTimeAlone = 0;  // launches alone after the last shared one; 0 if that paid
  // Which argument slots it reads and writes through, for the launch graph.
  runtime_graph::MemoryAccess memoryAccess{};
  bool memoryAccessKnown = false;
};

// The registration made for `hostFunction`, or nullptr. It stays valid until the next
// registration or unregistration.
Registration* findRegistration(const void* hostFunction);

}  // namespace runtime_detail
