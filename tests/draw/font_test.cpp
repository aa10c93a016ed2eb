// Text measuring without a server: no font counts 8 pixels per byte.
#include <gtest/gtest.h>

#include "draw/font.h"

TEST(TextWidth, WithoutFontCountsEightPixelsPerByte) {
  EXPECT_EQ(text_width(nullptr, "hello"), 40);
  EXPECT_EQ(text_width(nullptr, ""), 0);
  EXPECT_EQ(text_width(nullptr, "hello", 2), 16);
  EXPECT_EQ(text_width(nullptr, std::string("a\0b", 3)), 24);  // bytes, not C string
  EXPECT_EQ(text_width_cache_size(), 0u);                     // estimates are not cached
}
