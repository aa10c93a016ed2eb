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

}  // namespace
