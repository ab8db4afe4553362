// The pressure relaxation's vector code, for the second projection step: blocks side by side,
// one block a lane. Blocks of one diagonal of the block grid never read one another, so they
// may run at once; each is then the same 20 passes of 32 cells as thread by thread. One
// instruction set's pass over this file at a time (Highway's foreach_target).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "project_step2_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "cell_formulas.h"
#include "execution_model.h"
#include "kernel_lanes.h"
#include "lane_helpers-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velmar_lanes {
namespace HWY_NAMESPACE {

// Each block's cells as [position][lane]: a lane's chain runs in its own lane and every load
// and store of a position is one whole vector. The pressures are kept as floats (`Cell`
// float) or as the doubles that hold their float values (each pass then widens none and rounds
// by conversion, roundedToFloat, and never multiplies a subnormal float).
template <class Cell>
struct alignas(64) BlockLanes {
  Cell p[threads_per_block + 2][kMostLanes];  // position 0 is the cell left of the block
  // What no thread of the block writes, widened once for all 20 passes.
  double div[threads_per_block][kMostLanes];
  double below[threads_per_block][kMostLanes];
  double above[threads_per_block][kMostLanes];
  // The obstacle reflection and the clear as bits of each cell's float: the sign bit where an
  // obstacle below flips negative values, and where one above flips positive ones; all bits
  // but in edge and obstacle cells, which are cleared.
  std::uint32_t flipIfNegative[threads_per_block][kMostLanes];
  std::uint32_t flipIfPositive[threads_per_block][kMostLanes];
  std::uint32_t kept[threads_per_block][kMostLanes];
};

inline constexpr std::uint32_t kSignBit = 0x8000'0000u;

// Values whose passes cannot make a NaN: below 2^120 in magnitude, a pass grows the largest by
// at most a quarter of the largest divergence (and a rounding), so twenty passes stay far
// below the largest float, and nothing else in a pass makes NaN or infinity.
inline bool calm(float x) { return std::fabs(x) <= 0x1p120f; }

// Gathers the blocks into lanes; returns whether every value is calm.
template <class Cell>
bool gather(int n, const float* p, const float* div, const int* boundary, const int* firsts,
            int count, int lanes, BlockLanes<Cell>& b) {
  const int side = n + 2;
  bool allCalm = true;
  for (int lane = 0; lane < lanes; ++lane) {
    if (lane >= count) {  // an empty lane computes on zeros, and nothing is stored
      for (int k = 0; k < threads_per_block + 2; ++k) b.p[k][lane] = Cell{0};
      for (int k = 0; k < threads_per_block; ++k) {
        b.div[k][lane] = b.below[k][lane] = b.above[k][lane] = 0.0;
        b.flipIfNegative[k][lane] = b.flipIfPositive[k][lane] = b.kept[k][lane] = 0;
      }
      continue;
    }
    const int first = firsts[lane];
    const int i0 = first % side;
    // The cells beside the block, unless the block's end cell is an edge cell, which reads
    // neither: they are the other end of a line that another worker may be writing.
    const float left = i0 == 0 ? 0.0f : p[first - 1];
    const float right = i0 + threads_per_block == side ? 0.0f : p[first + threads_per_block];
    b.p[0][lane] = left;
    b.p[threads_per_block + 1][lane] = right;
    bool laneCalm = calm(left) && calm(right);
    for (int k = 0; k < threads_per_block; ++k) {
      const int t = first + k;
      b.p[k + 1][lane] = p[t];
      b.div[k][lane] = div[t];
      b.below[k][lane] = p[t - side];
      b.above[k][lane] = p[t + side];
      laneCalm = laneCalm && calm(p[t]) && calm(div[t]) && calm(p[t - side]) && calm(p[t + side]);
      const bool edge = i0 + k == 0 || i0 + k == n + 1;
      b.kept[k][lane] = edge || boundary[t] != 0 ? 0 : ~0u;
      b.flipIfNegative[k][lane] = boundary[t - side] != 0 ? kSignBit : 0;
      b.flipIfPositive[k][lane] = boundary[t + side] != 0 ? kSignBit : 0;
    }
    allCalm = allCalm && laneCalm;
  }
  return allCalm;
}

// The new values of cell k in lanes of floats, reflected and cleared as relaxPressureAt does:
// negative ones flip where an obstacle is below, positive ones where one is above, zeros and
// NaNs never (the comparison is ordered), and edge and obstacle cells become +0. The sign
// chooses the flip, so that no mask is built from the obstacles in the pass.
template <class Cell, class DF>
HWY_INLINE hn::Vec<DF> reflectedAndCleared(DF df, hn::Vec<DF> value, const BlockLanes<Cell>& b,
                                           int k) {
  const hn::RebindToUnsigned<DF> du;
  const hn::RebindToSigned<DF> di;
  const auto negative = hn::BitCast(du, hn::BroadcastSignBit(hn::BitCast(di, value)));
  const auto flip = hn::IfVecThenElse(negative, hn::Load(du, b.flipIfNegative[k]),
                                      hn::Load(du, b.flipIfPositive[k]));
  const auto bits = hn::BitCast(du, value);
  const auto nonzero = hn::RebindMask(du, hn::Gt(hn::Abs(value), hn::Zero(df)));
  const auto reflected = hn::IfThenElse(nonzero, hn::Xor(bits, flip), bits);
  return hn::BitCast(df, hn::And(reflected, hn::Load(du, b.kept[k])));
}

// Cell k in every lane: the update of relaxPressureAt, in lanes, on doubles that hold floats.
// Unless `calm`, lanes whose sum is NaN take it from the compiled-once formula.
template <bool calm, class Wide>
HWY_INLINE void relaxPosition(Wide d, BlockLanes<double>& b, int k) {
  // pressureSum: the five terms summed in double in the kernel's order, rounded to float.
  auto sum = hn::Add(hn::Add(hn::Add(hn::Add(hn::Load(d, b.div[k]), hn::Load(d, b.p[k])),
                                     hn::Load(d, b.p[k + 2])),
                             hn::Load(d, b.below[k])),
                     hn::Load(d, b.above[k]));
  sum = roundedToFloat(d, sum);
  if (!calm) {
    // The terms are floats, so narrowing gives them back (a signalling NaN quiet, as the sum
    // would have made it).
    sum = sameNaNInLanes(d, sum, [&](std::size_t l) {
      return exactNaN::pressureSum(
          static_cast<float>(b.div[k][l]), static_cast<float>(b.p[k][l]),
          static_cast<float>(b.p[k + 2][l]), static_cast<float>(b.below[k][l]),
          static_cast<float>(b.above[k][l]));
    });
  }
  // deviceDivide by 4, an ordinary divisor: the quotient is exactly the product by 1/4, exact
  // in double and then rounded once to float, NaNs included.
  const hn::Rebind<float, Wide> df;
  const auto pval = hn::DemoteTo(df, hn::Mul(sum, hn::Set(d, 0.25)));
  hn::Store(hn::PromoteTo(d, reflectedAndCleared(df, pval, b, k)), d, b.p[k + 1]);
}

// The same on floats: three conversions a cell instead of four, two of them instead of four on
// the chain from cell to cell, but a float multiplication, which some processors take a slow
// assist for where its product is subnormal.
template <bool calm, class Wide>
HWY_INLINE void relaxPosition(Wide d, BlockLanes<float>& b, int k) {
  const hn::Rebind<float, Wide> df;
  auto sum = pressureSum(VectorLanes<Wide>{d}, hn::Load(d, b.div[k]), hn::Load(df, b.p[k]),
                         hn::Load(df, b.p[k + 2]), hn::Load(d, b.below[k]),
                         hn::Load(d, b.above[k]));
  if (!calm) {
    sum = sameNaNInLanes(df, sum, [&](std::size_t l) {
      return exactNaN::pressureSum(static_cast<float>(b.div[k][l]), b.p[k][l], b.p[k + 2][l],
                                   static_cast<float>(b.below[k][l]),
                                   static_cast<float>(b.above[k][l]));
    });
  }
  // deviceDivide by 4: the product by 1/4 is the same real number, rounded once.
  const auto pval = hn::Mul(sum, hn::Set(df, 0.25f));
  hn::Store(reflectedAndCleared(df, pval, b, k), df, b.p[k + 1]);
}

// The 20 passes of the gathered blocks. Cell k of pass p reads cell k - 1 of pass p and cell
// k + 1 of pass p - 1, so the cells with equal 2p + k are independent: a wavefront of chains
// for the processor to overlap.
template <bool calm, class Wide, class Cell>
HWY_INLINE void relaxGathered(Wide wide, BlockLanes<Cell>& b) {
  for (int w = 0; w < 2 * (kRelaxationPasses - 1) + threads_per_block; ++w) {
    const int lowest = w >= threads_per_block ? (w - threads_per_block + 2) / 2 : 0;
    const int highest = std::min(kRelaxationPasses - 1, w / 2);
    for (int pass = highest; pass >= lowest; --pass) relaxPosition<calm>(wide, b, w - 2 * pass);
  }
}

// Up to Lanes(wide) independent blocks, one a lane.
template <class Wide, class Cell>
HWY_NOINLINE void relaxGroup(Wide wide, int n, float* p, const float* div, const int* boundary,
                             const int* firsts, int count, BlockLanes<Cell>& b) {
  if (gather(n, p, div, boundary, firsts, count, static_cast<int>(hn::Lanes(wide)), b)) {
    relaxGathered<true>(wide, b);
  } else {
    relaxGathered<false>(wide, b);
  }
  // Back to floats by position, whole vectors, then out to each lane's block.
  const hn::Rebind<float, Wide> df;
  alignas(64) float floats[threads_per_block][kMostLanes];
  for (int k = 0; k < threads_per_block; ++k) {
    if constexpr (std::is_same_v<Cell, float>) {
      hn::Store(hn::Load(df, b.p[k + 1]), df, floats[k]);
    } else {
      hn::Store(hn::DemoteTo(df, hn::Load(wide, b.p[k + 1])), df, floats[k]);
    }
  }
  for (int lane = 0; lane < count; ++lane) {
    for (int k = 0; k < threads_per_block; ++k) p[firsts[lane] + k] = floats[k][lane];
  }
}

// Grids whose block diagonals hold at most this many blocks (the default grid, N = 126, and
// below) relax on floats: there a launch on the golden state took 0.72 of the doubles' time
// (2026-12-13, docs/performance.md). Finer grids stay on doubles, which spared a processor that
// takes assists for subnormal products half the launch's time at N = 510.
inline constexpr int kMostBlocksOnFloats = 4;

// The blocks in groups of up to `width` blocks, a lane each.
template <class Cell>
void relaxInGroups(int n, float* p, const float* div, const int* boundary, const int* firsts,
                   int count, int width) {
  const D full;
  BlockLanes<Cell> b;
  for (int start = 0; start < count; start += width) {
    const int group = std::min(width, count - start);
    // Fewer blocks than lanes take narrower vectors, which cost less where wide ones are run
    // in halves.
    if (group <= 2 && width > 2) {
      relaxGroup(hn::CappedTag<double, 2>(), n, p, div, boundary, firsts + start, group, b);
    } else if (group <= 4 && width > 4) {
      relaxGroup(hn::CappedTag<double, 4>(), n, p, div, boundary, firsts + start, group, b);
    } else {
      relaxGroup(full, n, p, div, boundary, firsts + start, group, b);
    }
  }
}

int RelaxBlocks(int n, float* p, const float* div, const int* boundary, const int* firsts,
                int count) {
  if (!kLanesMatchTheProcessor) return 0;
  const int width = static_cast<int>(hn::Lanes(D()));
  if ((n + 2) / threads_per_block <= kMostBlocksOnFloats) {
    relaxInGroups<float>(n, p, div, boundary, firsts, count, width);
  } else {
    relaxInGroups<double>(n, p, div, boundary, firsts, count, width);
  }
  return count;
}

}  // namespace HWY_NAMESPACE
}  // namespace velmar_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velmar_lanes {
HWY_EXPORT(RelaxBlocks);
}  // namespace velmar_lanes

int relaxPressureBlocksInLanes(int n, float* p, const float* div, const int* boundary,
                               const int* firsts, int count) {
  return HWY_DYNAMIC_DISPATCH(velmar_lanes::RelaxBlocks)(n, p, div, boundary, firsts, count);
}
#endif  // HWY_ONCE
