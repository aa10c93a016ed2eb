// The window copy without X: what it keeps and what marks leave behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw/window_copy.h"

namespace {

std::uint32_t word(const WindowCopy& copy, int x, int y) {
  for (const KeptRect& k : copy.kept)
    if (x >= k.rect.x0 && x < k.rect.x1 && y >= k.rect.y0 && y < k.rect.y1) return k.at(x, y);
  return word_unknown;
}

TEST(WindowCopy, KeepsOnlyItsRectanglesAndForgets) {
  WindowCopy copy;
  reset_copy(copy, 100, 80);
  keep_rect(copy, {10, 10, 30, 20});
  EXPECT_EQ(word(copy, 15, 15), word_unknown);
  note_fill(copy, {0, 0, 100, 80}, 0x123456);
  EXPECT_EQ(word(copy, 15, 15), 0x123456u);
  EXPECT_EQ(word(copy, 5, 5), word_unknown);  // never kept
  const std::vector<std::uint32_t> pixels(4, 0xabcdef);
  note_pixels(copy, {28, 18, 30, 20}, pixels.data());
  EXPECT_EQ(word(copy, 29, 19), 0xabcdefu);
  EXPECT_EQ(word(copy, 27, 19), 0x123456u);
  forget_rect(copy, {0, 0, 12, 12});
  EXPECT_EQ(word(copy, 11, 11), word_unknown);
  EXPECT_EQ(word(copy, 12, 12), 0x123456u);
  // a new rectangle starts from what an overlapping one knows
  const KeptRect& wide = keep_rect(copy, {20, 15, 40, 25});
  EXPECT_EQ(wide.at(25, 15), 0x123456u);
  EXPECT_EQ(wide.at(35, 15), word_unknown);
  EXPECT_EQ(copy.kept.size(), 2u);
  keep_rect(copy, {20, 15, 40, 25});
  EXPECT_EQ(copy.kept.size(), 2u);
}

TEST(WindowCopy, MarksGiveTheSameTokensForTheSameDrawing) {
  auto marked = [](std::uint32_t base, std::uint64_t signature) {
    WindowCopy copy;
    reset_copy(copy, 50, 50);
    keep_rect(copy, {0, 0, 50, 50});
    note_fill(copy, {0, 0, 50, 50}, base);
    note_mark(copy, {10, 10, 20, 20}, signature);
    EXPECT_EQ(word(copy, 9, 9), base);
    return word(copy, 15, 15);
  };
  const std::uint32_t token = marked(0x2e3440, 7);
  EXPECT_TRUE(word_marked(token));
  EXPECT_EQ(marked(0x2e3440, 7), token);
  EXPECT_NE(marked(0x2e3440, 8), token);  // another primitive
  EXPECT_NE(marked(0x2e3441, 7), token);  // the same one over other pixels
  // marks over marks, and over pixels never seen
  WindowCopy copy;
  reset_copy(copy, 50, 50);
  keep_rect(copy, {0, 0, 50, 50});
  note_fill(copy, {0, 0, 50, 25}, 0x2e3440);
  note_mark(copy, {0, 0, 50, 50}, 7);
  EXPECT_EQ(word(copy, 5, 5), token);
  EXPECT_EQ(word(copy, 5, 30), word_unknown);
  note_mark(copy, {0, 0, 50, 50}, 7);
  EXPECT_TRUE(word_marked(word(copy, 5, 5)));
  EXPECT_NE(word(copy, 5, 5), token);
}

TEST(WindowCopy, AFullTableStartsAgain) {
  WindowCopy copy;
  reset_copy(copy, 1000, 10);
  for (int i = 0; i < static_cast<int>(kept_limit); ++i) keep_rect(copy, {i, 0, i + 1, 1});
  EXPECT_EQ(copy.kept.size(), kept_limit);
  keep_rect(copy, {500, 5, 510, 6});
  EXPECT_EQ(copy.kept.size(), 1u);
}

// A new window: a rectangle kept after the drawing knows what one kept before it knows, except
// for pixels that were only noted where nothing kept them.
TEST(WindowCopy, ANewWindowKnowsWhatWasDrawnOverItsBackground) {
  auto draw = [](WindowCopy& copy) {
    note_fill(copy, {10, 10, 40, 30}, 0x123456);
    note_mark(copy, {20, 20, 60, 40}, 7);  // over the fill and the background
    const std::vector<std::uint32_t> pixels(25, 0xabcdef);
    note_pixels(copy, {0, 0, 5, 5}, pixels.data());
    forget_rect(copy, {70, 0, 80, 10});
  };
  WindowCopy early, late;
  reset_copy(early, 100, 50);
  start_blank(early, 0x2e3440);
  keep_rect(early, {0, 0, 100, 50});
  draw(early);
  reset_copy(late, 100, 50);
  start_blank(late, 0x2e3440);
  draw(late);
  keep_rect(late, {0, 0, 100, 50});
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const bool unkept_pixels = x < 5 && y < 5;
      EXPECT_EQ(word(late, x, y), unkept_pixels ? word_unknown : word(early, x, y));
    }
  EXPECT_EQ(word(late, 90, 45), 0x2e3440u);
  EXPECT_EQ(word(late, 15, 15), 0x123456u);
  EXPECT_TRUE(word_marked(word(late, 25, 25)));
  EXPECT_EQ(word(late, 75, 5), word_unknown);
}

// Without a blank start, or after more drawing than the history holds, a rectangle starts unknown.
TEST(WindowCopy, ALongHistoryEndsTheBlankWindow) {
  WindowCopy copy;
  reset_copy(copy, 100, 50);
  keep_rect(copy, {0, 0, 10, 10});
  EXPECT_EQ(word(copy, 5, 5), word_unknown);
  start_blank(copy, 0x2e3440);
  for (std::size_t i = 0; i <= history_limit; ++i) note_fill(copy, {90, 40, 91, 41}, 0x123456);
  keep_rect(copy, {0, 0, 10, 10});
  EXPECT_EQ(word(copy, 5, 5), word_unknown);
}

}  // namespace
