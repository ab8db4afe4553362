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

#include <algorithm>
#include <bit>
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
        width_(static_cast<int>(hn::Lanes(wide))),
        lines_(groups * width_),
        iLo_(iLo),
        iHi_(iHi),
        pitch_(lines_ + width_),
        rows_(4 * width_),
        ring_(hwy::AllocateAligned<double>(static_cast<std::size_t>(3 * rows_ * pitch_))) {
    for (int l = 0; l < width_; ++l) rotation_[l] = (l + width_ - 1) % width_;
  }

  void run() {
    const int lastStep = (iHi_ - iLo_) + lines_ - 1;
    const int squares = (lastStep + 1) / width_ + 1;  // rows 0 .. lastStep + 1
    fillSquare(0);
    if (squares > 1) fillSquare(1);
    for (int square = 0; square < squares; ++square) {
      const int first = std::max(1, square * width_);
      const int end = std::min(lastStep + 1, (square + 1) * width_);
      for (int s = first; s < end; ++s) step(s);
      copyOut(square);
      if (square + 2 < squares) fillSquare(square + 2);
    }
  }

 private:
  using V = hn::Vec<Wide>;
  static constexpr std::size_t kFieldRing = 0, kSourceRing = 1, kClearedRing = 2;
  // A cleared cell's entry: every bit set, as a lane mask is.
  static constexpr double kAllBits = std::bit_cast<double>(~std::uint64_t{0});

  double* row(std::size_t ring, int s) const {
    return ring_.get() + (ring * rows_ + (s & (rows_ - 1))) * pitch_;
  }
  int cellAtStep(int s, int lane) const { return iLo_ - 1 + s - lane; }
  int indexOf(int i, int lane) const { return cellIndex(n_, i, j0_ + lane); }

  // One step of every group with a lane on a cell of the band, or at the cell left of it, whose
  // value the lane's first cell reads.
  void step(int s) {
    const int width = width_;
    const int firstGroup = std::max(0, (s - (iHi_ - iLo_)) / width);
    const int lastGroup = std::min(lines_ / width - 1, (s - 1) / width);
    const V a = hn::Set(wide_, a_);
    const V divisor = hn::Set(wide_, divisor_);
    const auto firstLane = hn::FirstN(wide_, 1);
    const auto rotateUp = hn::SetTableIndices(wide_, rotation_);
    // The lanes below each group's, moved up a lane: the lowest takes the line below the band.
    V lowerRotated;
    if (firstGroup == 0) {
      const int i = cellAtStep(s, 0);
      lowerRotated = hn::Set(wide_, i < iHi_ ? widenedQuietly(x_[indexOf(i, -1)]) : 0.0);
    } else {
      lowerRotated = hn::TableLookupLanes(
          hn::Load(wide_, row(kFieldRing, s - 1) + (firstGroup - 1) * width), rotateUp);
    }
    for (int g = firstGroup; g <= lastGroup; ++g) {
      const int lane0 = g * width;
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
      // deviceDivide by an ordinary divisor: the double quotient of two floats rounded to float
      // is the float quotient (53 >= 2 x 24 + 2 bits), NaNs included.
      V value = roundedToFloat(wide_, hn::Div(numerator, divisor));
      value = hn::IfThenZeroElse(hn::MaskFromVec(hn::Load(wide_, row(kClearedRing, s) + lane0)),
                                 value);
      // Lanes not yet at their first cell keep what they hold: the cell left of the band.
      if (s - lane0 < width) {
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
    for (int l = 0; l < width_; ++l) {
      if (!std::isnan(lanes[0][l])) continue;
      lanes[0][l] = exactNaN::diffusionNumerator(f(1, l), a_, f(2, l), f(3, l), f(4, l), f(5, l));
    }
    return hn::Load(wide_, lanes[0]);
  }

  // A square of lanes turned: row k of the result holds lane k of each input row. log2(width)
  // rounds of taking even and odd lanes apart.
  void transpose(V* square) const {
    V turned[kMostLanes];
    for (int round = 1; round < width_; round *= 2) {
      for (int k = 0; k < width_ / 2; ++k) {
        turned[k] = hn::ConcatEven(wide_, square[2 * k + 1], square[2 * k]);
        turned[k + width_ / 2] = hn::ConcatOdd(wide_, square[2 * k + 1], square[2 * k]);
      }
      for (int k = 0; k < width_; ++k) square[k] = turned[k];
    }
  }

  // Steps square * width .. + width - 1 of every group into the ring: each lane's cells as the
  // launch found them (zero outside [iLo - 1, iHi], which no lane of the band reads).
  void fillSquare(int square) {
    const hn::Rebind<float, Wide> df;
    const hn::Rebind<std::int32_t, Wide> di;
    const int s0 = square * width_;
    V field[kMostLanes], source[kMostLanes], cleared[kMostLanes];
    for (int lane0 = 0; lane0 < lines_; lane0 += width_) {
      for (int l = 0; l < width_; ++l) {
        const int lane = lane0 + l;
        const int i = cellAtStep(s0, lane);
        if (i >= iLo_ - 1 && i + width_ <= iHi_ + 1) {
          const int t = indexOf(i, lane);
          field[l] = hn::PromoteTo(wide_, hn::LoadU(df, x_ + t));
          source[l] = hn::PromoteTo(wide_, hn::LoadU(df, x0_ + t));
          cleared[l] = hn::VecFromMask(
              wide_, hn::Ne(hn::PromoteTo(wide_, hn::LoadU(di, boundary_ + t)), hn::Zero(wide_)));
        } else {
          alignas(64) double fields[kMostLanes], sources[kMostLanes], clears[kMostLanes];
          for (int k = 0; k < width_; ++k) {
            const bool inside = i + k >= iLo_ - 1 && i + k <= iHi_;
            const int t = inside ? indexOf(i + k, lane) : 0;
            fields[k] = inside ? widenedQuietly(x_[t]) : 0.0;
            sources[k] = inside ? widenedQuietly(x0_[t]) : 0.0;
            clears[k] = inside && boundary_[t] != 0 ? kAllBits : 0.0;
          }
          field[l] = hn::Load(wide_, fields);
          source[l] = hn::Load(wide_, sources);
          cleared[l] = hn::Load(wide_, clears);
        }
      }
      transpose(field);
      transpose(source);
      transpose(cleared);
      for (int k = 0; k < width_; ++k) {
        hn::Store(field[k], wide_, row(kFieldRing, s0 + k) + lane0);
        hn::Store(source[k], wide_, row(kSourceRing, s0 + k) + lane0);
        hn::Store(cleared[k], wide_, row(kClearedRing, s0 + k) + lane0);
      }
    }
    // The line above the band, read only at the cells of the band.
    for (int k = 0; k < width_; ++k) {
      const int i = cellAtStep(s0 + k, lines_);
      row(kFieldRing, s0 + k)[lines_] =
          i >= iLo_ && i < iHi_ ? widenedQuietly(x_[indexOf(i, lines_)]) : 0.0;
    }
  }

  // The band's cells among steps square * width .. + width - 1, back to the field as floats.
  void copyOut(int square) const {
    const hn::Rebind<float, Wide> df;
    const int s0 = square * width_;
    V turned[kMostLanes];
    for (int lane0 = 0; lane0 < lines_; lane0 += width_) {
      // Cells of the group's lowest line (largest) and highest line (smallest) in these steps.
      if (cellAtStep(s0 + width_ - 1, lane0) < iLo_) break;
      if (cellAtStep(s0, lane0 + width_ - 1) >= iHi_) continue;
      for (int k = 0; k < width_; ++k) turned[k] = hn::Load(wide_, row(kFieldRing, s0 + k) + lane0);
      transpose(turned);
      for (int l = 0; l < width_; ++l) {
        const int lane = lane0 + l;
        const int i = cellAtStep(s0, lane);
        const auto floats = floatsOf(wide_, turned[l]);
        if (i >= iLo_ && i + width_ <= iHi_) {
          hn::StoreU(floats, df, x_ + indexOf(i, lane));
          continue;
        }
        alignas(64) float lanes[kMostLanes];
        hn::Store(floats, df, lanes);
        for (int k = std::max(0, iLo_ - i); k < std::min(width_, iHi_ - i); ++k) {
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
  int width_;
  int lines_;
  int iLo_;
  int iHi_;
  int pitch_;
  int rows_;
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
