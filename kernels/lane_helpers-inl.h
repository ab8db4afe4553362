// What the kernels' vector code shares, for the instruction set being compiled: the per-cell
// formulas on lanes, the widening and rounding they use, the obstacle mask and flip, and the
// NaN fix-up. Included once per set by each lane file (Highway's foreach_target), hence the
// toggled guard.
#if defined(VELMAR_LANE_HELPERS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELMAR_LANE_HELPERS_INL_H_
#undef VELMAR_LANE_HELPERS_INL_H_
#else
#define VELMAR_LANE_HELPERS_INL_H_
#endif

#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace velmar_lanes {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

#include "lane_formulas.inc"

// Lanes of a vector of doubles, at most: every lane buffer holds this many, so every vector
// the kernels fill one is capped to it, however wide the processor's unit.
inline constexpr std::size_t kMostLanes = 16;
using D = hn::CappedTag<double, kMostLanes>;
using DF = hn::Rebind<float, D>;  // as many floats and ints as doubles
using DI = hn::Rebind<std::int32_t, D>;

// The kernels' widening and rounding on lanes of doubles (tag `Wide`) and of the floats and
// ints they come from.
template <class Wide>
struct VectorLanes {
  using WF = hn::Rebind<float, Wide>;
  using WI = hn::Rebind<std::int32_t, Wide>;
  Wide wide;
  hn::Vec<Wide> widen(hn::Vec<WF> x) const { return hn::PromoteTo(wide, x); }
  hn::Vec<Wide> widen(hn::Vec<WI> x) const { return hn::PromoteTo(wide, x); }
  hn::Vec<Wide> widen(hn::Vec<Wide> x) const { return x; }
  hn::Vec<Wide> one() const { return hn::Set(wide, 1.0); }
  hn::Vec<Wide> constant(double x) const { return hn::Set(wide, x); }
  hn::Vec<WF> narrow(hn::Vec<Wide> x) const { return hn::DemoteTo(WF(), x); }
};

// The portable sets round what does not fit a float to the largest float rather than to
// infinity, and may pick another NaN than the processor: their code is the scalar code.
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
inline constexpr bool kLanesMatchTheProcessor = false;
#else
inline constexpr bool kLanesMatchTheProcessor = true;
#endif

// A double rounded to float and held as a double again. Conversions make and take subnormal
// floats at full speed on the processors we run on, whereas a float multiplication or division
// whose result is subnormal takes a microcode assist of a hundred cycles or more (measured:
// 45 ns for a vmulps, 52 for a vdivps, against 0.2 and 3.5), and decaying fields are full of
// them. So lanes multiply and divide in double and round by conversion.
template <class Wide>
HWY_INLINE hn::Vec<Wide> roundedToFloat(Wide wide, hn::Vec<Wide> x) {
  return hn::PromoteTo(wide, hn::DemoteTo(hn::Rebind<float, Wide>(), x));
}

// Lanes whose mask entry, from `boundary + t` on, marks an obstacle.
template <class F>
HWY_INLINE hn::Mask<F> obstacleAt(F df, const int* boundary, int t) {
  const hn::Rebind<std::int32_t, F> di;
  return hn::RebindMask(df, hn::Ne(hn::LoadU(di, boundary + t), hn::Zero(di)));
}

// Calls `vector(i, t)` for the cells (i, j) with index t, one vector of lanes from each, from
// cell `first` of line j on while a whole vector fits before `end`; returns the first cell left.
template <class Vector>
HWY_INLINE int forEachVectorOfLine(int n, int j, int first, int end, Vector vector) {
  const int width = static_cast<int>(hn::Lanes(D()));
  int i = first;
  for (; i + width <= end; i += width) vector(i, i + (n + 2) * j);
  return i;
}

// Edge and obstacle cells among the lanes of cells (i, j), (i + 1, j), ... of an interior line
// j, t being the first one's index: the cells a kernel clears.
HWY_INLINE hn::Mask<DF> clearedAt(int n, const int* boundary, int i, int t) {
  const DI di;
  const auto cells = hn::Add(hn::Iota(di, 0), hn::Set(di, i));
  const auto edge = hn::Or(hn::Eq(cells, hn::Zero(di)), hn::Eq(cells, hn::Set(di, n + 1)));
  return hn::Or(hn::RebindMask(DF(), edge), obstacleAt(DF(), boundary, t));
}

// The obstacle reflection's test (pointsAtObstacle) in lanes: negative values with an obstacle
// on the minus side, positive ones with one on the plus side. Zero and NaN never flip.
template <class F>
HWY_INLINE hn::Mask<F> flipsAt(F df, hn::Vec<F> value, hn::Mask<F> minusIsObstacle,
                               hn::Mask<F> plusIsObstacle) {
  const auto zero = hn::Zero(df);
  return hn::Or(hn::And(hn::Lt(value, zero), minusIsObstacle),
                hn::And(hn::Gt(value, zero), plusIsObstacle));
}

// The same by the mask entries `step` cells on either side of cells t, t + 1, ...
template <class F>
HWY_INLINE hn::Mask<F> pointsAtObstacleLanes(F df, hn::Vec<F> value, const int* boundary, int t,
                                             int step) {
  return flipsAt(df, value, obstacleAt(df, boundary, t - step), obstacleAt(df, boundary, t + step));
}

// The value with its sign flipped in the lanes of `flip`.
template <class Mask, class Vec>
HWY_INLINE Vec flippedWhere(Mask flip, Vec value) {
  return hn::IfThenElse(flip, hn::Neg(value), value);
}

// Whether lane `l` of `mask` is set.
template <class F>
HWY_INLINE bool laneSet(F df, hn::Mask<F> mask, std::size_t l) {
  const hn::RebindToUnsigned<F> du;
  return hn::ExtractLane(hn::BitCast(du, hn::VecFromMask(df, mask)), l) != 0;
}

// Lanes whose value is NaN take it from `exact(lane)`, the formula compiled once, as every
// scalar use does: which NaN a formula gives depends on how the compiler ordered its operands.
// Lanes of floats, or of the doubles that hold them.
template <class F, class Exact>
HWY_NOINLINE hn::Vec<F> nanLanesExactly(F df, hn::Vec<F> value, Exact exact) {
  static_assert(hn::MaxLanes(F()) <= kMostLanes);
  alignas(64) hn::TFromD<F> lanes[kMostLanes];
  hn::Store(value, df, lanes);
  for (std::size_t l = 0; l < hn::Lanes(df); ++l) {
    if (std::isnan(lanes[l])) lanes[l] = exact(l);
  }
  return hn::Load(df, lanes);
}

template <class F, class Exact>
HWY_INLINE hn::Vec<F> sameNaNInLanes(F df, hn::Vec<F> value, Exact exact) {
  if (!hn::AllFalse(df, hn::IsNaN(value))) [[unlikely]] return nanLanesExactly(df, value, exact);
  return value;
}

}  // namespace HWY_NAMESPACE
}  // namespace velmar_lanes
HWY_AFTER_NAMESPACE();

#endif  // VELMAR_LANE_HELPERS_INL_H_
