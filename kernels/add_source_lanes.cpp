// Adding a source in vector lanes. One instruction set's pass over this file at a time
// (Highway's foreach_target).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "add_source_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "cell_formulas.h"
#include "kernel_lanes.h"
#include "lane_helpers-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velmar_lanes {
namespace HWY_NAMESPACE {

int AddSourceRun(float* x, const float* s, float dt, int first, int end) {
  if (!kLanesMatchTheProcessor) return first;
  const DF df;
  const VectorLanes<D> lanes{D()};
  const auto step = hn::Set(df, dt);
  const int width = static_cast<int>(hn::Lanes(df));
  int k = first;
  for (; k + width <= end; k += width) {
    const auto value = hn::LoadU(df, x + k);
    const auto source = hn::LoadU(df, s + k);
    const auto sum = sameNaNInLanes(df, sourceSum(lanes, value, source, step), [&](std::size_t l) {
      return exactNaN::sourceAdded(x[k + l], s[k + l], dt);
    });
    hn::StoreU(sum, df, x + k);
  }
  return k;
}

}  // namespace HWY_NAMESPACE
}  // namespace velmar_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velmar_lanes {
HWY_EXPORT(AddSourceRun);
}  // namespace velmar_lanes

int addSourceInLanes(float* x, const float* s, float dt, int first, int end) {
  return HWY_DYNAMIC_DISPATCH(velmar_lanes::AddSourceRun)(x, s, dt, first, end);
}
#endif  // HWY_ONCE
