// A kernel's fast form as the runtime calls it, made from the form itself: it takes only the
// launches the form was written for, and reads the same argument record as the kernel's entry
// thunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "argument_slots.h"
#include "fast_form_support.h"
#include "launch_graph.h"

template <auto form>
struct FastFormThunks;

template <typename... Params, void (*form)(const BlockRect&, int, Params...)>
struct FastFormThunks<form> {
  // Slot 0 is N; the form's other parameters follow in their slots.
  static constexpr std::size_t kSlots = sizeof...(Params) + 1;
  static constexpr bool kBuffer[] = {false, std::is_pointer_v<Params>...};
  static constexpr bool kWritten[] = {
      false, (std::is_pointer_v<Params> && !std::is_const_v<std::remove_pointer_t<Params>>)...};

  // The form's geometry, and the step's promise for its buffers: each buffer the form writes
  // shares no cell with any other of the launch. Launches that break it run thread by thread.
  static bool accepts(const void* record, dim3 grid, dim3 block, std::uint32_t threadsPerLine) {
    const int n = fromSlot<int>(record, 0);
    if (!fastFormGeometry(n, grid, block, threadsPerLine)) return false;
    for (std::size_t w = 1; w < kSlots; ++w) {
      if (!kWritten[w]) continue;
      for (std::size_t other = 1; other < kSlots; ++other) {
        if (other != w && kBuffer[other] &&
            !disjointFields(n, fromSlot<const void*>(record, w),
                            fromSlot<const void*>(record, other))) {
          return false;
        }
      }
    }
    return true;
  }

  // What a launch run by the form touches, for the launch graph: its buffers, and those it
  // writes (a form's read-only buffers are const).
  static constexpr runtime_graph::MemoryAccess memoryAccess() {
    static_assert(kSlots <= runtime_graph::kMostPointerSlots);
    runtime_graph::MemoryAccess access;
    for (std::size_t k = 0; k < kSlots; ++k) {
      if (kBuffer[k]) access.pointerSlots |= std::uint64_t{1} << k;
      if (kWritten[k]) access.writtenSlots |= std::uint64_t{1} << k;
    }
    return access;
  }

  static void run(const void* record, const BlockRect& blocks) {
    [&]<std::size_t... k>(std::index_sequence<k...>) {
      form(blocks, fromSlot<int>(record, 0), fromSlot<Params>(record, k + 1)...);
    }(std::index_sequence_for<Params...>{});
  }
};

// Tiles of at least this many blocks a line: the pressure's blocks of a diagonal fill the vector
// lanes, and every kernel streams its fields in runs of a kilobyte or more.
inline constexpr std::uint32_t kFastFormBlocksAcross = 8;

// The runtime's record of `form`; `diagonals` for a form whose tiles cut the block grid's
// diagonals (runtime_fast::FastForm::rowsOfDiagonals).
template <auto form, bool diagonals = false>
constexpr runtime_fast::FastForm fastFormOf() {
  return {&FastFormThunks<form>::accepts, &FastFormThunks<form>::run, kFastFormBlocksAcross,
          diagonals};
}

template <auto form>
constexpr runtime_graph::MemoryAccess memoryAccessOf() {
  return FastFormThunks<form>::memoryAccess();
}
