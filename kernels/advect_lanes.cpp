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

// departure() in lanes: the strict tests let a NaN through unchanged.
HWY_INLINE hn::Vec<DF> departureLanes(const VectorLanes<D>& lanes, hn::Vec<DI> cell,
                                      hn::Vec<DF> velocity, float dt0, int n) {
  const DF df;
  auto position = unclampedDeparture(lanes, cell, velocity, hn::Set(df, dt0));
  const auto low = hn::Set(df, 0.5f);
  position = hn::IfThenElse(hn::Lt(position, low), low, position);
  const auto high = hn::Set(df, static_cast<float>(n + 0.5));  // exact for any grid we take
  return hn::IfThenElse(hn::Gt(position, high), high, position);
}

// deviceFloatToInt of a clamped coordinate: in range, or NaN, which gives 0.
HWY_INLINE hn::Vec<DI> cellBelow(hn::Vec<DF> position) {
  const DI di;
  return hn::IfThenZeroElse(hn::RebindMask(di, hn::IsNaN(position)), hn::ConvertTo(di, position));
}

int AdvectInterior(int n, int b, float* d, const float* d0, const float* u, const float* v,
                   float dt0, const int* boundary, int j, int first, int end) {
  if (!kLanesMatchTheProcessor || std::isnan(dt0)) return first;
  const int side = n + 2;
  const DF df;
  const DI di;
  const VectorLanes<D> lanes{D()};
  const auto sideLanes = hn::Set(di, side);
  const auto lineLanes = hn::Set(di, j);
  return forEachVectorOfLine(n, j, first, end, [&](int i, int t) {
    const auto cellI = hn::Add(hn::Iota(di, 0), hn::Set(di, i));
    const auto posI = departureLanes(lanes, cellI, hn::LoadU(df, u + t), dt0, n);
    const auto posJ = departureLanes(lanes, lineLanes, hn::LoadU(df, v + t), dt0, n);
    const auto i0 = cellBelow(posI);
    const auto j0 = cellBelow(posJ);
    const auto wi1 = upperWeight(lanes, posI, i0);
    const auto wi0 = lowerWeight(lanes, wi1);
    const auto wj1 = upperWeight(lanes, posJ, j0);
    const auto wj0 = lowerWeight(lanes, wj1);
    const auto at00 = hn::Add(i0, hn::Mul(j0, sideLanes));
    const auto at01 = hn::Add(at00, sideLanes);
    const auto d00 = hn::GatherIndex(df, d0, at00);
    const auto d01 = hn::GatherIndex(df, d0, at01);
    const auto d10 = hn::GatherIndex(df, d0, hn::Add(at00, hn::Set(di, 1)));
    const auto d11 = hn::GatherIndex(df, d0, hn::Add(at01, hn::Set(di, 1)));
    auto val = sameNaNInLanes(df, interpolation(lanes, d00, d01, d10, d11, wi0, wi1, wj0, wj1),
                              [&](std::size_t l) {
                                return exactNaN::interpolated(
                                    hn::ExtractLane(d00, l), hn::ExtractLane(d01, l),
                                    hn::ExtractLane(d10, l), hn::ExtractLane(d11, l),
                                    hn::ExtractLane(wi0, l), hn::ExtractLane(wi1, l),
                                    hn::ExtractLane(wj0, l), hn::ExtractLane(wj1, l));
                              });
    if (b == 1 || b == 2) {  // as advectCell reflects
      val = flippedWhere(pointsAtObstacleLanes(df, val, boundary, t, b == 1 ? side : 1), val);
    }
    hn::StoreU(hn::IfThenZeroElse(obstacleAt(df, boundary, t), val), df, d + t);
  });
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
