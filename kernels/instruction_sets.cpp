// One instruction set's pass over this file at a time (Highway's foreach_target), so that the
// set in use can tell its name.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "instruction_sets.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstdint>

#include "instruction_sets.h"

HWY_BEFORE_NAMESPACE();
namespace velmar_lanes {
namespace HWY_NAMESPACE {

std::int64_t Target() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace velmar_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velmar_lanes {
HWY_EXPORT(Target);
}  // namespace velmar_lanes

namespace {

// Read once, before any choice of ours narrows what the processor is said to support.
const std::vector<std::int64_t>& availableTargets() {
  static const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
  return targets;
}

}  // namespace

std::vector<std::string> laneInstructionSets() {
  std::vector<std::string> names;
  for (const std::int64_t target : availableTargets()) names.emplace_back(hwy::TargetName(target));
  return names;
}

std::string laneInstructionSet() {
  return hwy::TargetName(HWY_DYNAMIC_DISPATCH(velmar_lanes::Target)());
}

bool useLaneInstructionSet(const std::string& name) {
  std::int64_t chosen = 0;  // 0: every target the processor has
  if (!name.empty()) {
    for (const std::int64_t target : availableTargets()) {
      if (name == hwy::TargetName(target)) chosen = target;
    }
    if (chosen == 0) return false;
  }
  // Every dispatch table of every lane file follows the chosen target.
  hwy::SetSupportedTargetsForTest(chosen);
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  return true;
}
#endif  // HWY_ONCE
