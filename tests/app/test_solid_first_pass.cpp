// Which of a draw command's solid fills the panel draws ahead of the rest, without blending:
// never one that shares a pixel with a triangle drawn before it in the second pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solid_first_pass.h"

namespace {

struct Triangle {
  TriangleBounds bounds;
  bool solid;
};

Triangle solid(float left, float top, float right, float bottom) {
  return {{left, top, right, bottom}, true};
}
Triangle blended(float left, float top, float right, float bottom) {
  return {{left, top, right, bottom}, false};
}

// start_command clears coverage for a window of the given size. goes_first is then asked for each
// triangle in order, so each answer depends only on those before it.
std::vector<bool> first_of(SolidFirstPass& pass, const std::vector<Triangle>& triangles,
                           int width = 512, int height = 512) {
  pass.start_command(width, height);
  std::vector<bool> first;
  for (const Triangle& t : triangles) first.push_back(pass.goes_first(t.bounds, t.solid));
  return first;
}

}  // namespace

// Edges meeting at 10 share no pixel, but 10.2 and 10.8 both fall in column 10. A solid fill held
// back counts as covering for later ones. In the bitmap case, the third fill (columns 65 to 69,
// rows 0 and 1) avoids the blended columns 63 and 64 and the held-back rows 2 to 5, so it goes
// first.
TEST(SolidFirstPass, ASolidFillGoesFirstOnlyWhereNothingLeftInOrderCoveredItsPixelsBefore) {
  // A NaN bound makes a blended triangle count as covering the whole window, so even a far solid
  // fill is held back.
  const float nan = std::nanf("");
  const struct {
    std::string name;
    std::vector<Triangle> triangles;
    std::vector<bool> first;
  } cases[] = {
      {"a solid fill alone", {solid(0, 0, 250, 460)}, {true}},
      {"a blended triangle never", {blended(0, 0, 8, 13)}, {false}},
      {"over text drawn before it", {blended(10, 10, 18, 23), solid(0, 20, 250, 46)},
       {false, false}},
      {"under text drawn after it", {solid(0, 20, 250, 46), blended(10, 10, 18, 23)},
       {true, false}},
      {"beside text, edges touching", {blended(0, 0, 10, 10), solid(10, 0, 20, 10)},
       {false, true}},
      {"a pixel shared through rounding", {blended(0, 0, 10.2f, 10), solid(10.8f, 0, 20, 10)},
       {false, false}},
      {"over a solid fill held back",
       {blended(0, 0, 10, 10), solid(5, 5, 20, 20), solid(15, 15, 30, 30)},
       {false, false, false}},
      {"across a word of the bitmap",
       {blended(63, 0, 65, 4), solid(64, 2, 70, 6), solid(65, 0, 70, 2)},
       {false, false, true}},
      {"text with a NaN may cover anything", {blended(nan, 0, 5, 5), solid(400, 400, 410, 410)},
       {false, false}},
      {"text outside the window covers nothing in it",
       {blended(600, 0, 700, 10), blended(0, -50, 10, -20), solid(0, 0, 512, 512)},
       {false, false, true}},
  };
  // One pass is reused across all cases, so each case also checks that start_command drops what
  // the previous case covered.
  SolidFirstPass pass;
  for (const auto& c : cases) {
    EXPECT_EQ(first_of(pass, c.triangles), c.first) << c.name;
  }
}

// A full-window blended triangle holds back the solid fill only within its own command. After a
// resize to 600 by 400, a fill at the far corner, outside anything covered, goes first, so
// coverage spans the new size.
TEST(SolidFirstPass, EachCommandAndWindowSizeStartsUncovered) {
  SolidFirstPass pass;
  EXPECT_EQ(first_of(pass, {blended(0, 0, 512, 512), solid(0, 0, 10, 10)}),
            (std::vector<bool>{false, false}));
  EXPECT_EQ(first_of(pass, {solid(0, 0, 10, 10)}), std::vector<bool>{true}) << "next command";
  EXPECT_EQ(first_of(pass, {blended(0, 0, 100, 100)}, 600, 400), std::vector<bool>{false});
  EXPECT_EQ(first_of(pass, {solid(590, 390, 600, 400)}, 600, 400), std::vector<bool>{true})
      << "the next command in the resized window";
}
