/*
 * Checks that a damage list covers every rectangle added to it while staying short and not growing
 * needlessly large. The tests add rectangles, compare the count with the expected merges, then
 * probe coverage pixel by pixel. Rectangles are half-open: x1 and y1 lie just outside.
 */
#include "draw/damage.h"

#include <gtest/gtest.h>

namespace {

long area(const Damage& d) {
  long a = 0;
  // Overlapping rectangles would count their shared pixels twice.
  for (int i = 0; i < d.count; ++i) a += static_cast<long>(area_of(d.rects[i]));
  return a;
}

// Every pixel added is held by the damage.
void expect_holds_all(const Damage& d, const PixelRect& r) {
  // Probing single pixels lets several rectangles cover r together; an empty r checks nothing.
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) ASSERT_TRUE(touches(d, {x, y, x + 1, y + 1})) << x << ", " << y;
}

TEST(Damage, NeighboursMergeAndCrossingLinesStayApart) {
  struct Case {
    const char* name;
    PixelRect a, b;
    int want_count;
  };
  const Case cases[] = {
      {"overlapping strips, a crosshair moved by a pixel", {100, 70, 105, 290}, {101, 70, 106, 290}, 1},
      {"a vertical and a horizontal line across the plot", {400, 70, 405, 290}, {60, 150, 940, 155}, 2},
      {"far apart", {0, 0, 10, 10}, {500, 500, 510, 510}, 2},
      {"one inside the other", {0, 0, 100, 100}, {10, 10, 20, 20}, 1},
      {"empty", {0, 0, 100, 100}, {50, 50, 50, 60}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Damage d;
    add_damage(d, c.a);
    add_damage(d, c.b);
    EXPECT_EQ(d.count, c.want_count);
    expect_holds_all(d, c.a);
    expect_holds_all(d, c.b);
  }
}

// A full list merges the two rectangles that waste the least, and still holds everything.
TEST(Damage, AFullListMergesTheCheapestPair) {
  Damage d;
  for (int i = 0; i < damage_merged; ++i) add_damage(d, {i * 100, 0, i * 100 + 10, 10});
  EXPECT_EQ(d.count, damage_merged);
  add_damage(d, {5000, 5000, 5010, 5010});
  EXPECT_LE(d.count, damage_merged);
  for (int i = 0; i < damage_merged; ++i) expect_holds_all(d, {i * 100, 0, i * 100 + 10, 10});
  // Two row neighbours join into 110 by 10, or 1100 pixels; a join with the far square spans 5010
  // rows, at least 50100 pixels, which breaks the area limit below.
  expect_holds_all(d, {5000, 5000, 5010, 5010});
  // the neighbours along the row were merged, not the far rectangle into them
  EXPECT_LT(area(d), 2000 * 10 + 100);
}

TEST(Damage, HoldsAndWithin) {
  Damage d;
  add_damage(d, {0, 0, 100, 10});
  add_damage(d, {0, 50, 100, 60});
  EXPECT_TRUE(holds(d, {10, 2, 90, 8}));
  EXPECT_FALSE(holds(d, {10, 5, 90, 55}));  // across both, inside neither
  const Damage inside = damage_within(d, {50, 0, 200, 55});
  ASSERT_EQ(inside.count, 2);
  // Either order is accepted; the second strip is cut to {50, 50, 100, 55}.
  EXPECT_TRUE(inside.rects[0] == (PixelRect{50, 0, 100, 10}) || inside.rects[1] == (PixelRect{50, 0, 100, 10}));
  // This probe ends at x 50, exactly where the clipped strips begin, so sharing an edge must not
  // count as touching.
  EXPECT_FALSE(touches(inside, {0, 0, 50, 60}));
}

}  // namespace
