// The diffusion's vector code: lines side by side, one line a lane, each line one cell behind the
// line below, so that when a cell runs its left and lower neighbours are new and its right and
// upper ones as the launch found them. Several groups of such lines are in flight at once, each a
// lane-width of cells behind the group below, so that the vector units' throughput, not one
// chain's latency, sets the pace. One instruction set's pass over this file at a time (Highway's
// foreach_target).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "diffuse_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <hwy/aligned_allocator.h>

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
// transpose's lane moves. Vectors sized only when the program runs (no square of them fits an
// array) run it too.
#if HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE

// Groups of lines in flight: enough independent chains to cover one cell's latency (three sums,
// two products and two roundings) with the vector units' throughput; more measured no faster.
constexpr int kMostGroups = 8;

// A band of lines j0 .. j0 + lines - 1 (lane L is line j0 + L) over cells [iLo, iHi). At step s
// lane L is at cell iLo - 1 + s - L. Steps are kept in a ring of rows of doubles that hold the
// floats: the field (lane `lines` is the line above the band, as found) and the source. Rows
// come in and go out a square of lanes at a time, turned by a transpose.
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
        ring_(hwy::AllocateAligned<double>(static_cast<std::size_t>(2 * kRows * pitch_))) {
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
      // Each group's lines are written back and read for the square after next in turn, while
      // their pages are at hand.
      const bool fill = square + 2 < squares;
      for (int lane0 = 0; lane0 < lines_; lane0 += kWidth) {
        copyOutGroup(square, lane0);
        if (fill) fillGroupOf(square + 2, lane0);
      }
      if (fill) fillLineAbove(square + 2);
    }
  }

 private:
  using V = hn::Vec<Wide>;
  // Lanes of a vector; the ring holds four squares of steps.
  static constexpr int kWidth = static_cast<int>(hn::MaxLanes(Wide()));
  static constexpr int kRows = 4 * kWidth;
  static constexpr std::size_t kFieldRing = 0, kSourceRing = 1;
  // An obstacle cell's source: a NaN whose low bits no widened float has, so that the source
  // ring tells the cleared cells too.
  static constexpr std::int64_t kClearedBits = 0x7FF8000000000001;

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
    // double product n x (1/d) is within 2^-52 of it, relatively, while an exact quotient of two
    // floats in the normal range lies at least 2^-49 from any point where rounding to float
    // changes (a midpoint between floats has 25 significant bits): so the product rounds to the
    // same float. Below the normal range a quotient may be a midpoint itself (5 x 2^-149 / 10
    // is 2^-150), which the product can miss by a hair: vectors with such quotients divide. A
    // NaN numerator comes through with its payload, as from the division.
    const V reciprocal = hn::Set(wide_, 1.0 / static_cast<double>(divisor_));
    const V divisor = hn::Set(wide_, static_cast<double>(divisor_));
    const V normalQuotients = hn::Set(wide_, 0x1p-125);
    const auto firstLane = hn::FirstN(wide_, 1);
    const auto rotateUp = hn::SetTableIndices(wide_, rotation_);
    const hn::RebindToSigned<Wide> di;
    // Vector stores may write anything as far as the compiler knows: members are read once.
    const double* const previous = row(kFieldRing, s - 1);
    double* const current = row(kFieldRing, s);
    const double* const next = row(kFieldRing, s + 1);
    const double* const sources = row(kSourceRing, s);
    // The lanes below each group's, moved up a lane: the lowest takes the line below the band.
    V lowerRotated;
    if (firstGroup == 0) {
      const int i = cellAtStep(s, 0);
      lowerRotated = hn::Set(wide_, i < iHi_ ? static_cast<double>(x_[indexOf(i, -1)]) : 0.0);
    } else {
      lowerRotated =
          hn::TableLookupLanes(hn::Load(wide_, previous + (firstGroup - 1) * kWidth), rotateUp);
    }
    for (int g = firstGroup; g <= lastGroup; ++g) {
      const int lane0 = g * kWidth;
      const V left = hn::Load(wide_, previous + lane0);
      const V rotated = hn::TableLookupLanes(left, rotateUp);
      const V below = hn::IfThenElse(firstLane, lowerRotated, rotated);
      lowerRotated = rotated;
      const V right = hn::Load(wide_, next + lane0);
      const V above = hn::LoadU(wide_, next + lane0 + 1);
      const V source = hn::Load(wide_, sources + lane0);
      const auto cleared = hn::RebindMask(
          wide_, hn::Eq(hn::BitCast(di, source), hn::Set(di, kClearedBits)));
      // diffusionNumerator: the sum in the kernel's order, times a, plus the source; rounded.
      V numerator = roundedToFloat(
          wide_, hn::Add(source, hn::Mul(a, hn::Add(hn::Add(hn::Add(left, right), below), above))));
      // Cleared lanes' numerators are NaN from their source and are not kept.
      if (!hn::AllFalse(wide_, hn::AndNot(cleared, hn::IsNaN(numerator)))) [[unlikely]] {
        numerator = exactNaNs(numerator, source, left, right, below, above);
      }
      V quotient = hn::Mul(numerator, reciprocal);
      const V magnitude = hn::Abs(quotient);
      if (!hn::AllFalse(wide_, hn::And(hn::Lt(magnitude, normalQuotients),
                                       hn::Gt(magnitude, hn::Zero(wide_))))) [[unlikely]] {
        quotient = hn::Div(numerator, divisor);
      }
      V value = roundedToFloat(wide_, quotient);
      value = hn::IfThenZeroElse(cleared, value);
      // Lanes not yet at their first cell keep what they hold: the cell left of the band.
      if (s - lane0 < kWidth) {
        value = hn::IfThenElse(hn::FirstN(wide_, static_cast<std::size_t>(s - lane0)), value,
                               hn::Load(wide_, current + lane0));
      }
      hn::Store(value, wide_, current + lane0);
    }
  }

  // The compiled-once numerator for the lanes whose numerator is NaN. Out of line, so that
  // the step keeps its vectors in registers.
  HWY_NOINLINE V exactNaNs(V numerator, V source, V left, V right, V below, V above) const {
    const auto f = [](V lanes, std::size_t l) {
      return static_cast<float>(hn::ExtractLane(lanes, l));
    };
    return nanLanesExactly(wide_, numerator, [&](std::size_t l) {
      return exactNaN::diffusionNumerator(f(source, l), a_, f(left, l), f(right, l), f(below, l),
                                          f(above, l));
    });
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
    for (int lane0 = 0; lane0 < lines_; lane0 += kWidth) fillGroupOf(square, lane0);
    fillLineAbove(square);
  }

  // The square of the group whose lowest lane is lane0.
  void fillGroupOf(int square, int lane0) {
    const int s0 = square * kWidth;
    const int highest = cellAtStep(s0, lane0);  // the group's lowest line is the furthest on
    const int lowest = highest - (kWidth - 1);
    // A group before or past the band needs nothing: its lanes' values are not read.
    if (highest + kWidth - 1 < iLo_ - 1 || lowest > iHi_) return;
    if (lowest >= iLo_ - 1 && highest + kWidth <= iHi_ + 1) {
      const int t = indexOf(highest, lane0);
      fillGroup(x_ + t, x0_ + t, boundary_ + t, n_ + 1, row(kFieldRing, s0) + lane0,
                row(kSourceRing, s0) + lane0, pitch_);
    } else {
      fillGroupAtEnds(s0, lane0);
    }
  }

  // The line above the band, read only at the cells of the band.
  void fillLineAbove(int square) {
    const int s0 = square * kWidth;
    double* const rows = row(kFieldRing, s0);
    for (int k = 0; k < kWidth; ++k) {
      const int i = cellAtStep(s0 + k, lines_);
      rows[k * pitch_ + lines_] =
          i >= iLo_ && i < iHi_ ? static_cast<double>(x_[indexOf(i, lines_)]) : 0.0;
    }
  }

  // A line's cells from its cell at the square's first step on, one vector a line, turned into
  // the square's rows.
  HWY_INLINE void turnInto(V* lines, double* rows, int pitch) const {
    transpose(lines);
#pragma GCC unroll 16
    for (int k = 0; k < kWidth; ++k) hn::Store(lines[k], wide_, rows + k * pitch);
  }

  // A group's square whose lines lie between the cells the band reads: `x`, `x0` and
  // `boundary` at the lowest line's cell, the next line's `lineStep` further.
  HWY_INLINE void fillGroup(const float* x, const float* x0, const int* boundary, int lineStep,
                            double* fieldRows, double* sourceRows, int pitch) const {
    const hn::Rebind<float, Wide> df;
    const hn::Rebind<std::int32_t, Wide> di;
    V lines[kWidth];
#pragma GCC unroll 16
    for (int l = 0; l < kWidth; ++l) {
      lines[l] = hn::PromoteTo(wide_, hn::LoadU(df, x + l * lineStep));
    }
    turnInto(lines, fieldRows, pitch);
#pragma GCC unroll 16
    for (int l = 0; l < kWidth; ++l) {
      lines[l] = sourceOf(hn::LoadU(df, x0 + l * lineStep), hn::LoadU(di, boundary + l * lineStep));
    }
    turnInto(lines, sourceRows, pitch);
  }

  // The same at the band's ends: the cells it reads, zero past them.
  HWY_NOINLINE void fillGroupAtEnds(int s0, int lane0) {
    const hn::Rebind<float, Wide> df;
    const hn::Rebind<std::int32_t, Wide> di;
    V field[kWidth], source[kWidth];
    for (int l = 0; l < kWidth; ++l) {
      const auto cells = hn::Iota(di, cellAtStep(s0, lane0 + l));
      const auto inside =
          hn::And(hn::Gt(cells, hn::Set(di, iLo_ - 2)), hn::Lt(cells, hn::Set(di, iHi_ + 1)));
      const auto at = hn::Add(hn::Min(hn::Max(cells, hn::Set(di, iLo_ - 1)), hn::Set(di, iHi_)),
                              hn::Set(di, indexOf(0, lane0 + l)));
      const auto insideF = hn::RebindMask(df, inside);
      field[l] = hn::PromoteTo(wide_, hn::IfThenElseZero(insideF, hn::GatherIndex(df, x_, at)));
      source[l] = sourceOf(hn::IfThenElseZero(insideF, hn::GatherIndex(df, x0_, at)),
                           hn::IfThenElseZero(inside, hn::GatherIndex(di, boundary_, at)));
    }
    turnInto(field, row(kFieldRing, s0) + lane0, pitch_);
    turnInto(source, row(kSourceRing, s0) + lane0, pitch_);
  }

  // The sources widened, kClearedBits at obstacle cells.
  V sourceOf(hn::Vec<hn::Rebind<float, Wide>> x0,
             hn::Vec<hn::Rebind<std::int32_t, Wide>> mask) const {
    const hn::RebindToSigned<Wide> di;
    return hn::IfThenElse(hn::Ne(hn::PromoteTo(wide_, mask), hn::Zero(wide_)),
                          hn::BitCast(wide_, hn::Set(di, kClearedBits)), hn::PromoteTo(wide_, x0));
  }

  // The group's cells among steps square * width .. + width - 1, back to the field as floats.
  void copyOutGroup(int square, int lane0) const {
    const int s0 = square * kWidth;
    // Cells of the group's lowest line (largest) and highest line (smallest) in these steps.
    const int highest = cellAtStep(s0, lane0);
    const int lowest = cellAtStep(s0, lane0 + kWidth - 1);
    if (highest + kWidth - 1 < iLo_ || lowest >= iHi_) return;
    const double* const rows = row(kFieldRing, s0) + lane0;
    const int pitch = pitch_;
    V turned[kWidth];
#pragma GCC unroll 16
    for (int k = 0; k < kWidth; ++k) turned[k] = hn::Load(wide_, rows + k * pitch);
    transpose(turned);
    // Every line's cells of these steps within the band, or some of them at its ends.
    if (lowest >= iLo_ && highest + kWidth <= iHi_) {
      const hn::Rebind<float, Wide> df;
      float* const x = x_ + indexOf(highest, lane0);
      const int lineStep = n_ + 1;
#pragma GCC unroll 16
      for (int l = 0; l < kWidth; ++l) {
        hn::StoreU(hn::DemoteTo(df, turned[l]), df, x + l * lineStep);
      }
    } else {
      copyOutAtEnds(turned, s0, lane0);
    }
  }

  HWY_NOINLINE void copyOutAtEnds(const V* turned, int s0, int lane0) const {
    const hn::Rebind<float, Wide> df;
    for (int l = 0; l < kWidth; ++l) {
      const int i = cellAtStep(s0, lane0 + l);
      alignas(64) float lanes[kMostLanes];
      hn::Store(hn::DemoteTo(df, turned[l]), df, lanes);
      for (int k = std::max(0, iLo_ - i); k < std::min(kWidth, iHi_ - i); ++k) {
        x_[indexOf(i + k, lane0 + l)] = lanes[k];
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
  // Lane l takes lane l - 1, the lowest the highest.
  alignas(64) std::int64_t rotation_[kMostLanes];
};

// The band on vectors of `Wide`, as many groups of lines as fit; how many lines it took.
template <class Wide>
int diffuseBand(Wide wide, int n, float* x, const float* x0, const int* boundary, float a,
                float divisor, int j0, int lines, int iLo, int iHi) {
  const int groups = std::min(kMostGroups, lines / static_cast<int>(hn::Lanes(wide)));
  if (groups == 0) return 0;
  DiffusionBand<Wide>(wide, n, x, x0, boundary, a, divisor, j0, groups, iLo, iHi).run();
  return groups * static_cast<int>(hn::Lanes(wide));
}

#endif  // HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE

int DiffuseLines(int n, float* x, const float* x0, const int* boundary, float a, float divisor,
                 int j0, int lines, int iLo, int iHi) {
#if HWY_TARGET == HWY_SCALAR || HWY_HAVE_SCALABLE
  (void)n, (void)x, (void)x0, (void)boundary, (void)a, (void)divisor, (void)j0, (void)lines;
  (void)iLo, (void)iHi;
  return 0;
#else
  // deviceDivide's divisors past 2^126 take its scaled path; zero, subnormal and NaN ones are
  // left to the scalar code as well.
  if (!kLanesMatchTheProcessor || !std::isnormal(divisor) || std::fabs(divisor) > 0x1p126f ||
      iHi <= iLo) {
    return 0;
  }
  const D wide;
  // Fewer lines than lanes take narrower vectors.
  if (lines >= static_cast<int>(hn::Lanes(wide))) {
    return diffuseBand(wide, n, x, x0, boundary, a, divisor, j0, lines, iLo, iHi);
  }
  if constexpr (hn::MaxLanes(D()) > 4) {
    if (lines >= 4) {
      return diffuseBand(hn::CappedTag<double, 4>(), n, x, x0, boundary, a, divisor, j0, lines,
                         iLo, iHi);
    }
  }
  if constexpr (hn::MaxLanes(D()) > 2) {
    if (lines >= 2) {
      return diffuseBand(hn::CappedTag<double, 2>(), n, x, x0, boundary, a, divisor, j0, lines,
                         iLo, iHi);
    }
  }
  return 0;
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
