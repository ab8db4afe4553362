// What the processor can do at best with the kernels' arithmetic: each kernel's operations for
// one vector of cells, repeated over independent vectors held in the first-level cache, so that
// no chain of dependent cells and no memory sets the pace. The kernels' own time against these
// is the fraction of the limit they reach. One instruction set's pass over this file at a time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arithmetic_floor.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <chrono>
#include <cstdint>

#include "arithmetic_floor.h"
#include "lane_helpers-inl.h"

HWY_BEFORE_NAMESPACE();
namespace velmar_lanes {
namespace HWY_NAMESPACE {

namespace {

constexpr int kVectors = 32;  // independent vectors of cells, a few kilobytes

struct alignas(64) Operands {
  double a[kVectors][kMostLanes];
  double b[kVectors][kMostLanes];
  double c[kVectors][kMostLanes];
  double d[kVectors][kMostLanes];
  double e[kVectors][kMostLanes];
  double out[kVectors][kMostLanes];
  std::uint8_t bits[3][kVectors][kMostLanes / 8];
};

void fill(Operands& o) {
  for (int k = 0; k < kVectors; ++k) {
    for (std::size_t l = 0; l < kMostLanes; ++l) {
      const double x = 1.0 + 0.001 * static_cast<double>(k * kMostLanes + l);
      o.a[k][l] = x;
      o.b[k][l] = -0.5 * x;
      o.c[k][l] = 0.25 * x;
      o.d[k][l] = 2.0 - x;
      o.e[k][l] = 0.75;
      o.out[k][l] = 0.0;
    }
    for (auto& mask : o.bits) mask[k][0] = mask[k][1] = static_cast<std::uint8_t>(k * 37);
  }
}

template <class Body>
double nsPerCell(Body body, int repeats) {
  const D d;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) {
    for (int k = 0; k < kVectors; ++k) body(d, k);
    asm volatile("" ::: "memory");  // every repeat computes again
  }
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / (static_cast<double>(repeats) * kVectors * hn::Lanes(d));
}

}  // namespace

// A pressure update as the pressure lanes run it: five terms summed, rounded, divided by 4,
// rounded, flipped by two masks, cleared by a third.
double PressureFloor(int repeats) {
  thread_local Operands o;  // each thread its own, or they would share cache lines
  fill(o);
  return nsPerCell(
      [&](D d, int k) {
        auto sum = hn::Add(hn::Add(hn::Add(hn::Add(hn::Load(d, o.a[k]), hn::Load(d, o.b[k])),
                                           hn::Load(d, o.c[k])),
                                   hn::Load(d, o.d[k])),
                           hn::Load(d, o.e[k]));
        sum = roundedToFloat(d, sum);
        const auto pval = roundedToFloat(d, hn::Mul(sum, hn::Set(d, 0.25)));
        const auto flip = flipsAt(d, pval, hn::LoadMaskBits(d, o.bits[0][k]),
                                  hn::LoadMaskBits(d, o.bits[1][k]));
        hn::Store(hn::IfThenZeroElse(hn::LoadMaskBits(d, o.bits[2][k]), flippedWhere(flip, pval)),
                  d, o.out[k]);
      },
      repeats);
}

// A diffusion update: the numerator x0 + a * (((left + right) + below) + above) rounded, then
// its quotient by the divisor in double, rounded.
double DiffusionFloor(int repeats) {
  thread_local Operands o;  // each thread its own, or they would share cache lines
  fill(o);
  return nsPerCell(
      [&](D d, int k) {
        const auto sum =
            hn::Add(hn::Add(hn::Add(hn::Load(d, o.a[k]), hn::Load(d, o.b[k])), hn::Load(d, o.c[k])),
                    hn::Load(d, o.d[k]));
        const auto numerator =
            roundedToFloat(d, hn::Add(hn::Load(d, o.e[k]), hn::Mul(hn::Set(d, 0.3), sum)));
        const auto quotient = roundedToFloat(d, hn::Div(numerator, hn::Set(d, 2.2)));
        hn::Store(hn::IfThenZeroElse(hn::LoadMaskBits(d, o.bits[2][k]), quotient), d, o.out[k]);
      },
      repeats);
}

// Streaming: out = the sum of `count` input fields, cell by cell, in whole vectors.
void StreamFields(const float* const* in, int count, float* out, std::size_t cells) {
  const DF df;
  const std::size_t width = hn::Lanes(df);
  for (std::size_t t = 0; t + width <= cells; t += width) {
    auto sum = hn::LoadU(df, in[0] + t);
    for (int f = 1; f < count; ++f) sum = hn::Add(sum, hn::LoadU(df, in[f] + t));
    hn::StoreU(sum, df, out + t);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace velmar_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velmar_lanes {
HWY_EXPORT(PressureFloor);
HWY_EXPORT(DiffusionFloor);
HWY_EXPORT(StreamFields);
}  // namespace velmar_lanes

void streamFields(const float* const* in, int count, float* out, std::size_t cells) {
  HWY_DYNAMIC_DISPATCH(velmar_lanes::StreamFields)(in, count, out, cells);
}

double pressureArithmeticFloorNs(int repeats) {
  return HWY_DYNAMIC_DISPATCH(velmar_lanes::PressureFloor)(repeats);
}
double diffusionArithmeticFloorNs(int repeats) {
  return HWY_DYNAMIC_DISPATCH(velmar_lanes::DiffusionFloor)(repeats);
}
#endif  // HWY_ONCE
