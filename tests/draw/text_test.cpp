// Text fitting and caption insets without a server: no font counts 8 pixels per byte.
#include <gtest/gtest.h>

#include "draw/text.h"
#include "shell/theme.h"

TEST(FitText, WithoutFont) {
  struct Case {
    const char* text;
    int max_width;
    const char* want;
  };
  // 8 pixels per byte; the ellipsis alone is 24 wide
  const Case cases[] = {
      {"abcdef", 0, ""},
      {"abcdef", -5, ""},
      {"abcdef", 48, "abcdef"},    // fits exactly
      {"abcdef", 17, "ab"},        // narrower than "...": cut, no ellipsis
      {"abcdef", 7, ""},           // not even one byte
      {"abcdefgh", 40, "ab..."},   // 16 + 24
      {"abcdefgh", 47, "ab..."},   // a third byte would make 48
      {"abcdefgh", 24, "..."},     // nothing of the text fits beside it
      {"abcdefgh", 63, "abcd..."},  // 39 left for the text
      {"", 10, ""},
  };
  Style blank;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in " << c.max_width);
    EXPECT_EQ(fit_text(blank, c.text, c.max_width), c.want);
  }
}

TEST(TextInset, FromFontHeightWithRoundedLookValues) {
  struct Case {
    int font_height, want;
  };
  // min(max(16, h), 40) * 0.9, rounded halves away from zero, at least 2
  const Case cases[] = {{0, 14}, {13, 14}, {16, 14}, {17, 15}, {25, 23}, {40, 36}, {200, 36}, {-3, 14}};
  reset_rounded_look();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "font height " << c.font_height);
    EXPECT_EQ(text_inset(c.font_height), c.want);
  }
}
