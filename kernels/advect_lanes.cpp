// The advection's vector code. One instruction set's pass over this file at a time (Highway's
// foreach_target).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "advect_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>

#include "cell_formulas.h"
#include "kernel_lanes.h"
#include "lane_helpers-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velmar_lanes {
namespace HWY_NAMESPACE {

// deviceFloatToInt of a clamped coordinate: in range, or NaN, which gives 0.
HWY_INLINE hn::Vec<DI> cellBelow(hn::Vec<DF> position) {
  const DI di;
  return hn::IfThenZeroElse(hn::RebindMask(di, hn::IsNaN(position)), hn::ConvertTo(di, position));
}

// A departure coordinate along one axis: departure() with its clamp, the cell below it as a
// float, and its two bilinear weights.
struct Departure {
  hn::Vec<DF> position;
  hn::Vec<DF> below;
  hn::Vec<DF> upper;
  hn::Vec<DF> lower;
};

// `cell` - `velocity` x dt0 as unclampedDeparture forms it: the product of two floats is exact
// in double, so the fused form rounds once where the two steps do. The clamp's strict tests let
// a NaN through, as do the processor's max(low, x) and min(high, x), which return x unless it
// lies beyond the bound. Past the clamp the coordinate is at least 0.5, so its fraction
// (upperWeight) is a multiple of 2^-24 below 1, and so is 1 less it (lowerWeight): both are
// exact in float, where a NaN keeps its payload as in double.
HWY_INLINE Departure departureAlong(hn::Vec<D> cell, hn::Vec<DF> velocity, hn::Vec<D> dt0,
                                    hn::Vec<DF> low, hn::Vec<DF> high) {
  const DF df;
  auto position = hn::DemoteTo(df, hn::NegMulAdd(hn::PromoteTo(D(), velocity), dt0, cell));
  position = hn::Min(high, hn::Max(low, position));
  const auto below = hn::Trunc(position);
  const auto upper = hn::Sub(position, below);
  return {position, below, upper, hn::Sub(hn::Set(df, 1.0f), upper)};
}

// interpolation() with each sum along j fused: its two products of floats are exact in double,
// so the sum rounds once either way. A NaN may differ, and is formed again by the caller.
HWY_INLINE hn::Vec<DF> interpolationFused(hn::Vec<DF> d00, hn::Vec<DF> d01, hn::Vec<DF> d10,
                                          hn::Vec<DF> d11, const Departure& alongI,
                                          const Departure& alongJ) {
  const D d;
  const auto wj0 = hn::PromoteTo(d, alongJ.lower);
  const auto wj1 = hn::PromoteTo(d, alongJ.upper);
  const auto lower = hn::MulAdd(hn::PromoteTo(d, d01), wj1, hn::Mul(hn::PromoteTo(d, d00), wj0));
  const auto upper = hn::MulAdd(hn::PromoteTo(d, d11), wj1, hn::Mul(hn::PromoteTo(d, d10), wj0));
  return hn::DemoteTo(DF(), hn::Add(hn::Mul(lower, hn::PromoteTo(d, alongI.lower)),
                                    hn::Mul(upper, hn::PromoteTo(d, alongI.upper))));
}

// The compiled-once interpolation for the lanes whose value is NaN. Out of line, so that the
// loop keeps its vectors in registers.
HWY_NOINLINE hn::Vec<DF> exactNaNs(hn::Vec<DF> value, hn::Vec<DF> d00, hn::Vec<DF> d01,
                                   hn::Vec<DF> d10, hn::Vec<DF> d11, hn::Vec<DF> wi0,
                                   hn::Vec<DF> wi1, hn::Vec<DF> wj0, hn::Vec<DF> wj1) {
  return nanLanesExactly(DF(), value, [&](std::size_t l) {
    const auto at = [l](hn::Vec<DF> lanes) { return hn::ExtractLane(lanes, l); };
    return exactNaN::interpolated(at(d00), at(d01), at(d10), at(d11), at(wi0), at(wi1), at(wj0),
                                  at(wj1));
  });
}

int AdvectInterior(int n, int b, float* d, const float* d0, const float* u, const float* v,
                   float dt0, const int* boundary, int j, int first, int end) {
  const int width = static_cast<int>(hn::Lanes(D()));
  if (!kLanesMatchTheProcessor || std::isnan(dt0) || end - first < width) return first;
  const int side = n + 2;
  const D wide;
  const DF df;
  const DI di;
  const auto sideLanes = hn::Set(di, side);
  const auto one = hn::Set(di, 1);
  const auto laneNumbers = hn::Iota(df, 0.0f);
  const auto wideLaneNumbers = hn::Iota(wide, 0.0);
  const auto line = hn::Set(wide, static_cast<double>(j));
  const auto wideDt0 = hn::Set(wide, static_cast<double>(dt0));
  const auto low = hn::Set(df, 0.5f);
  const auto high = hn::Set(df, static_cast<float>(n + 0.5));  // exact for any grid we take
  const auto advectVector = [&](int i, int t) {
    const auto cells = hn::Add(hn::Set(wide, static_cast<double>(i)), wideLaneNumbers);
    const Departure alongI = departureAlong(cells, hn::LoadU(df, u + t), wideDt0, low, high);
    const Departure alongJ = departureAlong(line, hn::LoadU(df, v + t), wideDt0, low, high);
    // Where the lanes' corners lie side by side, as in all but the fastest or most sheared
    // flow, loads read the very cells a gather would.
    const auto runStart = hn::Sub(alongI.below, laneNumbers);
    const float startI = hn::GetLane(runStart);
    const float startJ = hn::GetLane(alongJ.below);
    hn::Vec<DF> d00, d01, d10, d11;
    if (hn::AllTrue(df, hn::And(hn::Eq(runStart, hn::Set(df, startI)),
                                hn::Eq(alongJ.below, hn::Set(df, startJ))))) [[likely]] {
      // Equal to themselves, so not NaN: cells of the grid.
      const int at = static_cast<int>(startI) + static_cast<int>(startJ) * side;
      d00 = hn::LoadU(df, d0 + at);
      d10 = hn::LoadU(df, d0 + at + 1);
      d01 = hn::LoadU(df, d0 + at + side);
      d11 = hn::LoadU(df, d0 + at + side + 1);
    } else {
      const auto at00 =
          hn::Add(cellBelow(alongI.position), hn::Mul(cellBelow(alongJ.position), sideLanes));
      const auto at01 = hn::Add(at00, sideLanes);
      d00 = hn::GatherIndex(df, d0, at00);
      d01 = hn::GatherIndex(df, d0, at01);
      d10 = hn::GatherIndex(df, d0, hn::Add(at00, one));
      d11 = hn::GatherIndex(df, d0, hn::Add(at01, one));
    }
    auto val = interpolationFused(d00, d01, d10, d11, alongI, alongJ);
    if (!hn::AllFalse(df, hn::IsNaN(val))) [[unlikely]] {
      val = exactNaNs(val, d00, d01, d10, d11, alongI.lower, alongI.upper, alongJ.lower,
                      alongJ.upper);
    }
    if (b == 1 || b == 2) {  // as advectCell reflects
      val = flippedWhere(pointsAtObstacleLanes(df, val, boundary, t, b == 1 ? side : 1), val);
    }
    hn::StoreU(hn::IfThenZeroElse(obstacleAt(df, boundary, t), val), df, d + t);
  };
  if (forEachVectorOfLine(n, j, first, end, advectVector) < end) {
    // The last cells as one more vector that ends at `end`: the cells before them get the
    // very bits they hold, from buffers nobody writes.
    advectVector(end - width, end - width + side * j);
  }
  return end;
}

}  // namespace HWY_NAMESPACE
}  // namespace velmar_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velmar_lanes {
HWY_EXPORT(AdvectInterior);
}  // namespace velmar_lanes

int advectInLanes(int n, int b, float* d, const float* d0, const float* u, const float* v,
                  float dt0, const int* boundary, int j, int first, int end) {
  return HWY_DYNAMIC_DISPATCH(velmar_lanes::AdvectInterior)(n, b, d, d0, u, v, dt0, boundary, j,
                                                           first, end);
}
#endif  // HWY_ONCE
