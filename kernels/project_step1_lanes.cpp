// The divergence's vector code, for the first projection step. One instruction set's pass over
// this file at a time (Highway's foreach_target).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "project_step1_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "cell_formulas.h"
#include "kernel_lanes.h"
#include "lane_helpers-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velmar_lanes {
namespace HWY_NAMESPACE {

int DivergenceLine(int n, float h, const float* u, const float* v, float* p, float* div,
                   const int* boundary, int j, int first, int end) {
  // On the portable sets the whole line is left to the scalar per-cell program, whose rounding and
  // NaNs these lanes would not match.
  if (!kLanesMatchTheProcessor) return first;
  const int side = n + 2;
  const DF df;
  const VectorLanes<D> lanes{D()};
  const auto spacing = hn::Set(df, h);
  // Each vector covers consecutive cells of line j from i; t is the first one's index, so
  // neighbours along j lie side cells away.
  return forEachVectorOfLine(n, j, first, end, [&](int i, int t) {
    const auto uRight = hn::LoadU(df, u + t + 1);
    const auto uLeft = hn::LoadU(df, u + t - 1);
    const auto vAbove = hn::LoadU(df, v + t + side);
    const auto vBelow = hn::LoadU(df, v + t - side);
    // Lanes whose divergence is NaN are recomputed by the compiled-once scalar formula, so the NaN
    // matches the thread form.
    const auto dval = sameNaNInLanes(
        df, divergenceOf(lanes, spacing, uRight, uLeft, vAbove, vBelow), [&](std::size_t l) {
          return exactNaN::divergence(h, u[t + 1 + l], u[t - 1 + l], v[t + side + l],
                                      v[t - side + l]);
        });
    const auto reflected = flippedWhere(pointsAtObstacleLanes(df, dval, boundary, t, 1), dval);
    // Edge and obstacle cells get zero, as in divergenceUpdate; the others keep the divergence,
    // flipped where its sign points at an obstacle along i.
    hn::StoreU(hn::IfThenZeroElse(clearedAt(n, boundary, i, t), reflected), df, div + t);
    // Pressure is cleared in every cell, as in divergenceUpdate.
    hn::StoreU(hn::Zero(df), df, p + t);
  });
}

}  // namespace HWY_NAMESPACE
}  // namespace velmar_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velmar_lanes {
HWY_EXPORT(DivergenceLine);
}  // namespace velmar_lanes

int divergenceInLanes(int n, float h, const float* u, const float* v, float* p, float* div,
                      const int* boundary, int j, int first, int end) {
  return HWY_DYNAMIC_DISPATCH(velmar_lanes::DivergenceLine)(n, h, u, v, p, div, boundary, j,
                                                           first, end);
}
#endif  // HWY_ONCE
