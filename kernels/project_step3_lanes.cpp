// The gradient subtraction's vector code, for the third projection step. One instruction set's
// pass over this file at a time (Highway's foreach_target).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "project_step3_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>

#include "cell_formulas.h"
#include "kernel_lanes.h"
#include "lane_helpers-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velmar_lanes {
namespace HWY_NAMESPACE {

// A velocity corrected by its gradient: added where the gradient points at an obstacle across
// the gradient's own axis, `acrossStep` cells away, else taken away.
HWY_INLINE hn::Vec<DF> corrected(const VectorLanes<D>& lanes, const float* velocity,
                                 hn::Vec<DF> gradient, const int* boundary, int t,
                                 int acrossStep) {
  const DF df;
  const auto now = hn::LoadU(df, velocity + t);
  const auto flip = pointsAtObstacleLanes(df, gradient, boundary, t, acrossStep);
  return sameNaNInLanes(
      df,
      hn::IfThenElse(flip, velocityPlus(lanes, now, gradient), velocityMinus(lanes, now, gradient)),
      [&](std::size_t l) {
        return exactNaN::correctedVelocity(velocity[t + l], hn::ExtractLane(gradient, l),
                                           laneSet(df, flip, l));
      });
}

int GradientLine(int n, float h, float* u, float* v, const float* p, const int* boundary, int j,
                 int first, int end) {
  // deviceDivide by an ordinary divisor is the plain quotient; others are the scalar code's.
  if (!kLanesMatchTheProcessor || std::fabs(h) > 0x1p126f) return first;
  const int side = n + 2;
  const DF df;
  const VectorLanes<D> lanes{D()};
  // A float division takes a slow assist where a difference or its quotient is subnormal
  // (roundedToFloat), so vectors with differences that small divide in double: the quotient of
  // two floats in double, rounded once to float, is the float quotient. The spacing is at most
  // 1, so a quotient is never smaller than its difference.
  const D d;
  const auto spacing = hn::Set(df, h);
  const auto wideSpacing = hn::Set(d, static_cast<double>(h));
  const auto smallest = hn::Set(df, 0x1p-126f);
  const auto gradient = [&](int plus, int minus) {
    const auto half = halfDifference(lanes, hn::LoadU(df, p + plus), hn::LoadU(df, p + minus));
    const auto magnitude = hn::Abs(half);
    if (hn::AllFalse(df, hn::And(hn::Lt(magnitude, smallest), hn::Gt(magnitude, hn::Zero(df)))))
        [[likely]] {
      return hn::Div(half, spacing);
    }
    return hn::DemoteTo(df, hn::Div(hn::PromoteTo(d, half), wideSpacing));
  };
  return forEachVectorOfLine(n, j, first, end, [&](int i, int t) {
    const auto cleared = clearedAt(n, boundary, i, t);
    // The axes cross: the gradient along i is reflected by the neighbours along j, and the
    // other way round.
    const auto newU = corrected(lanes, u, gradient(t + 1, t - 1), boundary, t, side);
    const auto newV = corrected(lanes, v, gradient(t + side, t - side), boundary, t, 1);
    hn::StoreU(hn::IfThenZeroElse(cleared, newU), df, u + t);
    hn::StoreU(hn::IfThenZeroElse(cleared, newV), df, v + t);
  });
}

}  // namespace HWY_NAMESPACE
}  // namespace velmar_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velmar_lanes {
HWY_EXPORT(GradientLine);
}  // namespace velmar_lanes

int gradientInLanes(int n, float h, float* u, float* v, const float* p, const int* boundary,
                    int j, int first, int end) {
  return HWY_DYNAMIC_DISPATCH(velmar_lanes::GradientLine)(n, h, u, v, p, boundary, j, first, end);
}
#endif  // HWY_ONCE
