// round_half_away against std::round: the shapes and the rasteriser both round through it, so
// it must agree with the library on ties, on the doubles next to them and on either sign. Also
// floor_half, which captions and list cells centre with.
#include <gtest/gtest.h>

#include "draw/rounding.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

int library_round(double v) { return static_cast<int>(std::round(v)); }

TEST(RoundHalfAway, MatchesStdRoundOnTiesAndTheirNeighbours) {
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[] = {0.0, -0.0, 0.5, 1.5, 2.5, 254.5, 255.0 * 0.5, 0.49999999999999994,
                          1073741824.5, 2147483646.5, 2147483646.49999};
  for (double c : cases) {
    for (double v : {c, -c, std::nextafter(c, inf), std::nextafter(c, -inf), -std::nextafter(c, inf),
                     -std::nextafter(c, -inf)}) {
      SCOPED_TRACE(testing::Message() << std::hexfloat << v);
      EXPECT_EQ(round_half_away(v), library_round(v));
    }
  }
}

// every half-step from -1024 to 1024 in 1/4096, the channel and radius range, and the doubles
// on either side of each
TEST(RoundHalfAway, MatchesStdRoundAcrossTheChannelRange) {
  int mismatches = 0;
  for (int k = -1024 * 4096; k <= 1024 * 4096; ++k) {
    const double v = k / 4096.0;
    for (double w : {v, std::nextafter(v, 2048.0), std::nextafter(v, -2048.0)})
      if (round_half_away(w) != library_round(w)) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(RoundHalfAway, MatchesStdRoundOnScatteredValues) {
  std::uint64_t state = 88172645463325252ull;  // xorshift64, fixed seed
  int mismatches = 0;
  for (int i = 0; i < 1000000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double v = (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 4e9;
    if (round_half_away(v) != library_round(v)) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace

TEST(FloorHalf, RoundsTowardsMinusInfinity) {
  struct Case {
    int v, want;
  };
  const Case cases[] = {{-5, -3}, {-4, -2}, {-3, -2}, {-2, -1}, {-1, -1}, {0, 0}, {1, 0}, {2, 1}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v);
    EXPECT_EQ(floor_half(c.v), c.want);
  }
}
