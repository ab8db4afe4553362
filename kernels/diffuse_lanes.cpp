// The diffusion's vector code: lines side by side, one line a lane, each line one cell behind the
// line below, so that when a cell runs its left and lower neighbours are new and its right and
// upper ones as the launch found them. Several groups of such lines are in flight at once, each a
// lane-width of cells behind the group below, so that the divider, not one chain's latency, sets
// the pace. One instruction set's pass over this file at a time (Highway's foreach_target).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "diffuse_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <hwy/aligned_allocator.h>
#include <hwy/cache_control.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "cell_formulas.h"
#include "execution_model.h"
#include "kernel_lanes.h"
#include "lane_helpers-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velmar_lanes {
namespace HWY_NAMESPACE {

// The portable sets run the scalar code (kLanesMatchTheProcessor); one of them lacks the
// transpose's lane moves.
#if HWY_TARGET != HWY_SCALAR

// Groups of lines in flight: enough independent chains to cover one cell's latency (three sums,
// the product, the division and two roundings) with the divider's throughput.
constexpr int kMostGroups = 6;
// Cells of a line read ahead of the square being filled.
constexpr int kPrefetchAhead = 64;

// A band of lines j0 .. j0 + lines - 1 (lane L is line j0 + L) over cells [iLo, iHi). At step s
// lane L is at cell iLo - 1 + s - L. Steps are kept in a ring of rows of doubles that hold the
// floats: the field (lane `lines` is the line above the band, as found), the source and the
// cleared cells. Rows come in and go out a square of lanes at a time, turned by a transpose.
template <class Wide>
class DiffusionBand {
 public:
  DiffusionBand(Wide wide, int n, float* x, const float* x0, const int* boundary, float a,
                float divisor, int j0, int groups, int iLo, int iHi)
      : wide_(wide),
        n_(n),
        x_(x),
        x0_(x0),
        boundary_(boundary),
        a_(a),
        divisor_(divisor),
        j0_(j0),
        lines_(groups * kWidth),
        iLo_(iLo),
        iHi_(iHi),
        pitch_(lines_ + kWidth),
        ring_(hwy::AllocateAligned<double>(static_cast<std::size_t>(3 * kRows * pitch_))) {
    for (int l = 0; l < kWidth; ++l) rotation_[l] = (l + kWidth - 1) % kWidth;
  }

  void run() {
    const int lastStep = (iHi_ - iLo_) + lines_ - 1;
    const int squares = (lastStep + 1) / kWidth + 1;  // rows 0 .. lastStep + 1
    fillSquare(0);
    if (squares > 1) fillSquare(1);
    for (int square = 0; square < squares; ++square) {
      const int first = std::max(1, square * kWidth);
      const int end = std::min(lastStep + 1, (square + 1) * kWidth);
      for (int s = first; s < end; ++s) step(s);
      copyOut(square);
      if (square + 2 < squares) fillSquare(square + 2);
    }
  }

 private:
  using V = hn::Vec<Wide>;
  // Lanes of a vector; the ring holds four squares of steps.
  static constexpr int kWidth = static_cast<int>(hn::MaxLanes(Wide()));
  static constexpr int kRows = 4 * kWidth;
  static constexpr std::size_t kFieldRing = 0, kSourceRing = 1, kClearedRing = 2;

  double* row(std::size_t ring, int s) const {
    return ring_.get() + (ring * kRows + (s & (kRows - 1))) * pitch_;
  }
  int cellAtStep(int s, int lane) const { return iLo_ - 1 + s - lane; }
  int indexOf(int i, int lane) const { return cellIndex(n_, i, j0_ + lane); }

  // One step of every group with a lane on a cell of the band, or at the cell left of it, whose
  // value the lane's first cell reads.
  void step(int s) {
    const int firstGroup = std::max(0, (s - (iHi_ - iLo_)) / kWidth);
    const int lastGroup = std::min(lines_ / kWidth - 1, (s - 1) / kWidth);
    const V a = hn::Set(wide_, a_);
    // deviceDivide by an ordinary divisor d is the float quotient n / d, correctly rounded. The
    // double product n x (1/d) is within 2^-52 of it, relatively, while the exact quotient of
    // two floats lies at least 2^-49 from any point where rounding to float changes (a midpoint
    // between floats, 2^-149 apart below the normal range alike): so the product rounds to the
    // same float. A NaN numerator comes through with its payload, as from the division.
    const V reciprocal = hn::Set(wide_, 1.0 / static_cast<double>(divisor_));
    const auto firstLane = hn::FirstN(wide_, 1);
    const auto rotateUp = hn::SetTableIndices(wide_, rotation_);
    // The lanes below each group's, moved up a lane: the lowest takes the line below the band.
    V lowerRotated;
    if (firstGroup == 0) {
      const int i = cellAtStep(s, 0);
      lowerRotated = hn::Set(wide_, i < iHi_ ? widenedQuietly(x_[indexOf(i, -1)]) : 0.0);
    } else {
      lowerRotated = hn::TableLookupLanes(
          hn::Load(wide_, row(kFieldRing, s - 1) + (firstGroup - 1) * kWidth), rotateUp);
    }
    for (int g = firstGroup; g <= lastGroup; ++g) {
      const int lane0 = g * kWidth;
      const V left = hn::Load(wide_, row(kFieldRing, s - 1) + lane0);
      const V rotated = hn::TableLookupLanes(left, rotateUp);
      const V below = hn::IfThenElse(firstLane, lowerRotated, rotated);
      lowerRotated = rotated;
      const V right = hn::Load(wide_, row(kFieldRing, s + 1) + lane0);
      const V above = hn::LoadU(wide_, row(kFieldRing, s + 1) + lane0 + 1);
      const V source = hn::Load(wide_, row(kSourceRing, s) + lane0);
      // diffusionNumerator: the sum in the kernel's order, times a, plus the source; rounded.
      V numerator = roundedToFloat(
          wide_, hn::Add(source, hn::Mul(a, hn::Add(hn::Add(hn::Add(left, right), below), above))));
      if (!hn::AllFalse(wide_, hn::IsNaN(numerator))) [[unlikely]] {
        numerator = exactNaNs(numerator, source, left, right, below, above);
      }
      V value = roundedToFloat(wide_, hn::Mul(numerator, reciprocal));
      value = hn::IfThenZeroElse(hn::MaskFromVec(hn::Load(wide_, row(kClearedRing, s) + lane0)),
                                 value);
      // Lanes not yet at their first cell keep what they hold: the cell left of the band.
      if (s - lane0 < kWidth) {
        value = hn::IfThenElse(hn::FirstN(wide_, static_cast<std::size_t>(s - lane0)), value,
                               hn::Load(wide_, row(kFieldRing, s) + lane0));
      }
      hn::Store(value, wide_, row(kFieldRing, s) + lane0);
    }
  }

  // The compiled-once numerator for the lanes whose numerator is NaN.
  HWY_NOINLINE V exactNaNs(V numerator, V source, V left, V right, V below, V above) const {
    alignas(64) double lanes[6][kMostLanes];
    const V all[6] = {numerator, source, left, right, below, above};
    for (int k = 0; k < 6; ++k) hn::Store(all[k], wide_, lanes[k]);
    const auto f = [&](int k, int l) { return static_cast<float>(lanes[k][l]); };
    for (int l = 0; l < kWidth; ++l) {
      if (!std::isnan(lanes[0][l])) continue;
      lanes[0][l] = exactNaN::diffusionNumerator(f(1, l), a_, f(2, l), f(3, l), f(4, l), f(5, l));
    }
    return hn::Load(wide_, lanes[0]);
  }

  // A square of lanes turned: row k of the result holds lane k of each input row. log2(width)
  // rounds of taking even and odd lanes apart.
  void transpose(V* square) const {
    V turned[kWidth];
#pragma GCC unroll 4
    for (int round = 1; round < kWidth; round *= 2) {
#pragma GCC unroll 16
      for (int k = 0; k < kWidth / 2; ++k) {
        turned[k] = hn::ConcatEven(wide_, square[2 * k + 1], square[2 * k]);
        turned[k + kWidth / 2] = hn::ConcatOdd(wide_, square[2 * k + 1], square[2 * k]);
      }
#pragma GCC unroll 16
      for (int k = 0; k < kWidth; ++k) square[k] = turned[k];
    }
  }

  // Steps square * width .. + width - 1 of every group into the ring: each lane's cells as the
  // launch found them (zero outside [iLo - 1, iHi], which no lane of the band reads).
  void fillSquare(int square) {
    const hn::Rebind<float, Wide> df;
    const hn::Rebind<std::int32_t, Wide> di;
    const int s0 = square * kWidth;
    for (int lane0 = 0; lane0 < lines_; lane0 += kWidth) {
      // A line's cells from (i, j0 + lane) on, one vector; then turned into steps.
      const auto fill = [&](std::size_t ring, auto lineAt) {
        V lines[kWidth];
#pragma GCC unroll 16
        for (int l = 0; l < kWidth; ++l) lines[l] = lineAt(lane0 + l, cellAtStep(s0, lane0 + l));
        transpose(lines);
#pragma GCC unroll 16
        for (int k = 0; k < kWidth; ++k) hn::Store(lines[k], wide_, row(ring, s0 + k) + lane0);
      };
      const int highest = cellAtStep(s0, lane0);  // the group's lowest line is the furthest on
      const int lowest = highest - (kWidth - 1);
      // A group before or past the band needs nothing: its lanes' values are not read.
      if (highest + kWidth - 1 < iLo_ - 1 || lowest > iHi_) continue;
      if (lowest >= iLo_ - 1 && highest + kWidth <= iHi_ + 1) {
        fill(kFieldRing, [&](int lane, int i) {
          // Lines are too many for the processor to follow each one's stream: ask for what
          // the next squares read.
          const int t = indexOf(i, lane);
          hwy::Prefetch(x_ + t + kPrefetchAhead);
          hwy::Prefetch(x0_ + t + kPrefetchAhead);
          hwy::Prefetch(boundary_ + t + kPrefetchAhead);
          return hn::PromoteTo(wide_, hn::LoadU(df, x_ + t));
        });
        fill(kSourceRing, [&](int lane, int i) {
          return hn::PromoteTo(wide_, hn::LoadU(df, x0_ + indexOf(i, lane)));
        });
        fill(kClearedRing, [&](int lane, int i) {
          return clearedOf(hn::LoadU(di, boundary_ + indexOf(i, lane)));
        });
      } else {
        // At the band's ends: the cells it reads, zero past them.
        const auto inside = [&](int i) {
          const auto cells = hn::Add(hn::Iota(di, 0), hn::Set(di, i));
          return hn::And(hn::Gt(cells, hn::Set(di, iLo_ - 2)), hn::Lt(cells, hn::Set(di, iHi_ + 1)));
        };
        const auto at = [&](int lane, int i) {
          const auto cells = hn::Add(hn::Iota(di, 0), hn::Set(di, i));
          const auto clamped = hn::Min(hn::Max(cells, hn::Set(di, iLo_ - 1)), hn::Set(di, iHi_));
          return hn::Add(clamped, hn::Set(di, indexOf(0, lane)));
        };
        fill(kFieldRing, [&](int lane, int i) {
          return hn::PromoteTo(wide_, hn::IfThenElseZero(hn::RebindMask(df, inside(i)),
                                                         hn::GatherIndex(df, x_, at(lane, i))));
        });
        fill(kSourceRing, [&](int lane, int i) {
          return hn::PromoteTo(wide_, hn::IfThenElseZero(hn::RebindMask(df, inside(i)),
                                                         hn::GatherIndex(df, x0_, at(lane, i))));
        });
        fill(kClearedRing, [&](int lane, int i) {
          return clearedOf(hn::IfThenElseZero(inside(i), hn::GatherIndex(di, boundary_, at(lane, i))));
        });
      }
    }
    // The line above the band, read only at the cells of the band.
    for (int k = 0; k < kWidth; ++k) {
      const int i = cellAtStep(s0 + k, lines_);
      row(kFieldRing, s0 + k)[lines_] =
          i >= iLo_ && i < iHi_ ? widenedQuietly(x_[indexOf(i, lines_)]) : 0.0;
    }
  }

  // All bits set in the lanes of obstacle cells, as a lane mask is.
  V clearedOf(hn::Vec<hn::Rebind<std::int32_t, Wide>> mask) const {
    return hn::VecFromMask(wide_, hn::Ne(hn::PromoteTo(wide_, mask), hn::Zero(wide_)));
  }

  // The band's cells among steps square * width .. + width - 1, back to the field as floats.
  void copyOut(int square) const {
    const hn::Rebind<float, Wide> df;
    const int s0 = square * kWidth;
    V turned[kWidth];
    for (int lane0 = 0; lane0 < lines_; lane0 += kWidth) {
      // Cells of the group's lowest line (largest) and highest line (smallest) in these steps.
      if (cellAtStep(s0 + kWidth - 1, lane0) < iLo_) break;
      if (cellAtStep(s0, lane0 + kWidth - 1) >= iHi_) continue;
      for (int k = 0; k < kWidth; ++k) turned[k] = hn::Load(wide_, row(kFieldRing, s0 + k) + lane0);
      transpose(turned);
      for (int l = 0; l < kWidth; ++l) {
        const int lane = lane0 + l;
        const int i = cellAtStep(s0, lane);
        const auto floats = floatsOf(wide_, turned[l]);
        if (i >= iLo_ && i + kWidth <= iHi_) {
          hn::StoreU(floats, df, x_ + indexOf(i, lane));
          continue;
        }
        alignas(64) float lanes[kMostLanes];
        hn::Store(floats, df, lanes);
        for (int k = std::max(0, iLo_ - i); k < std::min(kWidth, iHi_ - i); ++k) {
          x_[indexOf(i + k, lane)] = lanes[k];
        }
      }
    }
  }

  Wide wide_;
  int n_;
  float* x_;
  const float* x0_;
  const int* boundary_;
  float a_;
  float divisor_;
  int j0_;
  int lines_;
  int iLo_;
  int iHi_;
  int pitch_;
  hwy::AlignedFreeUniquePtr<double[]> ring_;
  alignas(64) std::int64_t rotation_[kMostLanes];  // lane l takes lane l - 1, the lowest the highest
};

#endif  // HWY_TARGET != HWY_SCALAR

int DiffuseLines(int n, float* x, const float* x0, const int* boundary, float a, float divisor,
                 int j0, int lines, int iLo, int iHi) {
  // deviceDivide's divisors past 2^126 (and NaN) take its scaled path: the scalar code's.
#if HWY_TARGET == HWY_SCALAR
  (void)n, (void)x, (void)x0, (void)boundary, (void)a, (void)divisor, (void)j0, (void)lines;
  (void)iLo, (void)iHi;
  return 0;
#else
  if (!kLanesMatchTheProcessor || !(std::fabs(divisor) <= 0x1p126f) || iHi <= iLo) return 0;
  const D wide;
  if (hn::Lanes(wide) != hn::MaxLanes(wide)) return 0;  // vectors sized when the program runs
  const int groups = std::min(kMostGroups, lines / static_cast<int>(hn::Lanes(wide)));
  if (groups == 0) return 0;
  DiffusionBand<D>(wide, n, x, x0, boundary, a, divisor, j0, groups, iLo, iHi).run();
  return groups * static_cast<int>(hn::Lanes(wide));
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace velmar_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velmar_lanes {
HWY_EXPORT(DiffuseLines);
}  // namespace velmar_lanes

int diffuseLinesInLanes(int n, float* x, const float* x0, const int* boundary, float a,
                        float divisor, int j0, int lines, int iLo, int iHi) {
  return HWY_DYNAMIC_DISPATCH(velmar_lanes::DiffuseLines)(n, x, x0, boundary, a, divisor, j0,
                                                          lines, iLo, iHi);
}
#endif  // HWY_ONCE
