// alloc_rgb on a private Xvfb: the colour cache, PANELKIT_NO_CACHE and failed allocations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "draw/colour.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

// Sets PANELKIT_NO_CACHE (null: unset) for one test and forgets the reading on both ends.
struct NoCacheEnv {
  explicit NoCacheEnv(const char* value) {
    if (value)
      setenv("PANELKIT_NO_CACHE", value, 1);
    else
      unsetenv("PANELKIT_NO_CACHE");
    // The switch is read once and then remembered, so without this reset a change to the
    // environment would go unseen.
    reset_no_cache();
  }
  ~NoCacheEnv() {
    unsetenv("PANELKIT_NO_CACHE");
    reset_no_cache();
  }
};

class AllocRgb : public testing::Test {
 protected:
  void SetUp() override {
    display = open_test_display();
    ASSERT_NE(display, nullptr);
    screen = DefaultScreen(display);
  }
  void TearDown() override {
    // After a fatal failure in SetUp gtest skips the test body but still runs TearDown, so display
    // can be null here.
    if (display) XCloseDisplay(display);
  }
  Display* display = nullptr;
  int screen = 0;
};

}  // namespace

TEST_F(AllocRgb, SameColourAllocatesOnce) {
  NoCacheEnv env(nullptr);
  // The counters take no display and may already be above zero, so the tests compare differences
  // rather than totals.
  const std::size_t allocs = colour_alloc_count();
  const std::size_t entries = colour_cache_size();
  const unsigned long first = alloc_rgb(display, screen, 12, 34, 56);
  const unsigned long second = alloc_rgb(display, screen, Rgb{12, 34, 56});
  EXPECT_EQ(first, second);
  EXPECT_EQ(first & 0xffffff, 0x0c2238u);  // 24-bit true colour: the channels themselves
  EXPECT_EQ(colour_alloc_count() - allocs, 1u);
  EXPECT_EQ(colour_cache_size() - entries, 1u);
}

TEST_F(AllocRgb, ChannelsKeepOnlyTheirLowEightBits) {
  NoCacheEnv env(nullptr);
  const unsigned long plain = alloc_rgb(display, screen, 44, 200, 255);
  const std::size_t allocs = colour_alloc_count();
  const std::size_t entries = colour_cache_size();
  EXPECT_EQ(alloc_rgb(display, screen, 300, -56, 511), plain);  // 300 & 255 = 44, -56 & 255 = 200
  EXPECT_EQ(colour_alloc_count(), allocs);
  EXPECT_EQ(colour_cache_size(), entries);

  // with the cache off the request itself must carry the low bits
  NoCacheEnv off("on");
  // 263 & 255 = 7, 521 & 255 = 9 and -245 & 255 = 11, hence 0x07090b.
  EXPECT_EQ(alloc_rgb(display, screen, 256 + 7, 512 + 9, -256 + 11) & 0xffffff, 0x07090bu);
}

TEST_F(AllocRgb, NoCacheSwitchOnlyForExactOneOrOn) {
  struct Case {
    const char* value;
    bool cache_off;
  };
  const Case cases[] = {
      {"1", true}, {"on", true},
      {nullptr, false},  // unset
      {"", false},     {"ON", false},  // case matters
      {"1 ", false},   // trailing blank
      {"yes", false},  {"0", false},
  };
  int blue = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    NoCacheEnv env(c.value);
    EXPECT_EQ(no_cache(), c.cache_off);
    const std::size_t allocs = colour_alloc_count();
    const std::size_t entries = colour_cache_size();
    ++blue;  // a colour no earlier row has cached
    alloc_rgb(display, screen, 1, 2, blue);
    alloc_rgb(display, screen, 1, 2, blue);
    // With the cache on, the first call allocates and stores and the second is a hit. With it off,
    // both calls allocate and nothing is stored.
    EXPECT_EQ(colour_alloc_count() - allocs, c.cache_off ? 2u : 1u);
    EXPECT_EQ(colour_cache_size() - entries, c.cache_off ? 0u : 1u);
  }
}

TEST_F(AllocRgb, NoCacheIsReadOnce) {
  NoCacheEnv env("on");
  EXPECT_TRUE(no_cache());
  // A fresh reading of "off" would give false, since only "1" and "on" count, so a result that
  // stays true shows the first reading is kept.
  setenv("PANELKIT_NO_CACHE", "off", 1);
  EXPECT_TRUE(no_cache());
}

TEST(AllocRgbPseudoColour, FailureGivesBlackAndIsRetried) {
  // an 8-bit screen has a colormap of 256 cells; distinct colours use them up
  Xvfb server;
  ASSERT_TRUE(start_xvfb(server, "640x480x8"));
  Display* display = XOpenDisplay(server.name.c_str());
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  NoCacheEnv env(nullptr);

  int failed_red = -1;
  for (int i = 0; i < 4096 && failed_red < 0; ++i) {
    // Red takes the low byte of i and green the rest in steps of 17, so all 4096 colours differ: i
    // = 256 gives (0, 17) and i = 4095 gives (255, 255).
    const int red = i & 0xff, green = (i >> 8) * 17;
    const std::size_t entries = colour_cache_size();
    const unsigned long pixel = alloc_rgb(display, screen, red, green, 99);
    // Each colour in this loop is new, so a success adds an entry and an unchanged size means the
    // allocation failed.
    if (colour_cache_size() == entries) {
      failed_red = i;
      EXPECT_EQ(pixel, BlackPixel(display, screen));
    }
  }
  ASSERT_GE(failed_red, 0) << "the colormap never filled up";

  const std::size_t allocs = colour_alloc_count();
  const std::size_t entries = colour_cache_size();
  EXPECT_EQ(alloc_rgb(display, screen, failed_red & 0xff, (failed_red >> 8) * 17, 99),
            BlackPixel(display, screen));
  EXPECT_EQ(colour_alloc_count() - allocs, 1u);  // asked the server again
  EXPECT_EQ(colour_cache_size(), entries);
  // The connection is closed while the server still runs, because Xlib's default handler ends the
  // process when a connection breaks.
  XCloseDisplay(display);
  stop_xvfb(server);
}
