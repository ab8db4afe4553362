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

// The gradient's correction in float, for vectors whose differences of pressure all lie in
// `exact`'s range. A difference of two floats rounded to float, if zero or between 2^-125 and
// the largest float, halves exactly to the kernel's half difference (formed in double, which
// keeps more than twice a float's digits plus two, and so rounds a sum or difference to float
// as float would), and that over h is the same real quotient as the difference over 2h: one
// float division gives the kernel's gradient. For the same reason the velocity plus or less
// the gradient, formed in float, is the kernel's sum; a NaN can then come only from the
// velocity or from infinity less infinity, and is the same either way.
struct FloatGradient {
  hn::Vec<DF> smallest;
  hn::Vec<DF> largest;
  hn::Vec<DF> twiceSpacing;

  hn::Mask<DF> exact(hn::Vec<DF> difference) const {
    const auto magnitude = hn::Abs(difference);
    return hn::Or(hn::Eq(difference, hn::Zero(DF())),
                  hn::And(hn::Ge(magnitude, smallest), hn::Le(magnitude, largest)));
  }
  hn::Vec<DF> gradient(hn::Vec<DF> difference) const { return hn::Div(difference, twiceSpacing); }
  // The gradient flips its sign where it points at an obstacle.
  static hn::Vec<DF> corrected(hn::Vec<DF> velocity, hn::Vec<DF> gradient,
                               hn::Mask<DF> minusIsObstacle, hn::Mask<DF> plusIsObstacle) {
    const auto flip = flipsAt(DF(), gradient, minusIsObstacle, plusIsObstacle);
    return hn::Sub(velocity, hn::IfThenElse(flip, hn::Neg(gradient), gradient));
  }
};

// Whether cells t, t + 1, ... and their four neighbours are all free of obstacles. The lanes'
// neighbours along i cover the lanes' own cells.
HWY_INLINE bool noObstacleAround(const int* boundary, int t, int side) {
  const DI di;
  const auto mask = [&](int at) { return hn::LoadU(di, boundary + at); };
  const auto any = hn::Or(hn::Or(mask(t - side), mask(t + side)), hn::Or(mask(t - 1), mask(t + 1)));
  return hn::AllTrue(di, hn::Eq(any, hn::Zero(di)));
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
  // Over a positive spacing (at most 2^126, so that 2h is a float) no quotient is NaN.
  const bool inFloatAtAll = h > 0.0f;
  const FloatGradient inFloat{hn::Set(df, 0x1p-125f), hn::Set(df, 0x1.fffffep127f),
                              hn::Set(df, 2.0f * h)};
  const int width = static_cast<int>(hn::Lanes(D()));
  return forEachVectorOfLine(n, j, first, end, [&](int i, int t) {
    hn::Vec<DF> newU, newV;
    const auto alongI = hn::Sub(hn::LoadU(df, p + t + 1), hn::LoadU(df, p + t - 1));
    const auto alongJ = hn::Sub(hn::LoadU(df, p + t + side), hn::LoadU(df, p + t - side));
    if (inFloatAtAll && hn::AllTrue(df, hn::And(inFloat.exact(alongI), inFloat.exact(alongJ))))
        [[likely]] {
      const auto gradientI = inFloat.gradient(alongI);
      const auto gradientJ = inFloat.gradient(alongJ);
      const auto nowU = hn::LoadU(df, u + t);
      const auto nowV = hn::LoadU(df, v + t);
      // Off the edge and away from obstacles nothing is cleared or reflected.
      if (i > 0 && i + width <= n + 1 && noObstacleAround(boundary, t, side)) [[likely]] {
        hn::StoreU(hn::Sub(nowU, gradientI), df, u + t);
        hn::StoreU(hn::Sub(nowV, gradientJ), df, v + t);
        return;
      }
      // The axes cross: the gradient along i is reflected by the neighbours along j, and the
      // other way round.
      newU = FloatGradient::corrected(nowU, gradientI, obstacleAt(df, boundary, t - side),
                                      obstacleAt(df, boundary, t + side));
      newV = FloatGradient::corrected(nowV, gradientJ, obstacleAt(df, boundary, t - 1),
                                      obstacleAt(df, boundary, t + 1));
    } else {
      newU = corrected(lanes, u, gradient(t + 1, t - 1), boundary, t, side);
      newV = corrected(lanes, v, gradient(t + side, t - side), boundary, t, 1);
    }
    const auto cleared = clearedAt(n, boundary, i, t);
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
