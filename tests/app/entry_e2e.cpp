// The host entry in the real binary: text scrolled past the entry's left edge and then replaced
// leaves nothing behind, beside the entry or in it. The window must be what a fresh run given the
// same clicks shows, in the plain look, without the rounded look, and rounded at depth 16 (where
// shapes fall back to core primitives).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "support/hopmon.h"
#include "support/launch.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

struct EntryCase {
  const char* name;
  const char* theme;  // empty: none
  std::vector<std::string> env;
  const char* screen;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class ScrolledEntry : public testing::TestWithParam<EntryCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(start_xvfb(server, GetParam().screen)); }
  void TearDown() override { stop_xvfb(server); }

  // The window after a click into the entry, `typed` typed at its end (and all of it selected by
  // a drag to the left, scrolling back), the example data and a pointer motion.
  Pixels run_with(const std::string& typed, bool selected = false) {
    const EntryCase& c = GetParam();
    Launch launch;
    launch.display_name = server.name;
    launch.env = c.env;
    if (*c.theme) launch.args = {"--theme", c.theme};
    HopmonRun run;
    EXPECT_TRUE(start_hopmon_with(run, launch));
    EXPECT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
    const std::string w = std::to_string(run.window);
    EXPECT_TRUE(click_at(run, 200, 562));
    if (!typed.empty()) {
      EXPECT_TRUE(xdo({"key", "--window", w, "End"}, server.name));
      EXPECT_TRUE(xdo({"type", "--window", w, "--delay", "0", "--", typed}, server.name));
    }
    if (selected) {
      std::vector<std::string> drag = {"mousemove", "--window", w, "360", "562", "mousedown", "1"};
      for (int i = 0; i < 8; ++i)
        drag.insert(drag.end(), {"mousemove", "--window", w, std::to_string(10 + i % 2), "562"});
      drag.insert(drag.end(), {"mouseup", "1"});
      EXPECT_TRUE(xdo(drag, server.name));
    }
    EXPECT_TRUE(click_at(run, 675, 562));  // Show example data
    EXPECT_TRUE(wait_for_output(run, "example: ok"));
    EXPECT_TRUE(xdo({"mousemove", "--window", w, "900", "50"}, server.name));
    const Pixels shown = settled_pixels(run.display, run.window, 0, 0, 960, 680);
    EXPECT_EQ(close_hopmon(run), 0);
    return shown;
  }

  Xvfb server;
};

TEST_P(ScrolledEntry, ReplacedTextLeavesNothingBehind) {
  const Pixels fresh = run_with("");
  EXPECT_EQ(pixel_differences(fresh, run_with(std::string(47, 'h')), 960), "");
  EXPECT_EQ(pixel_differences(fresh, run_with(std::string(47, 'h'), true), 960), "") << "selected";
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ScrolledEntry,
    testing::Values(EntryCase{"Plain", "", {}, "1280x1024x24"},
                    EntryCase{"NotRounded", "nord", {"PANELKIT_ROUNDED=0"}, "1280x1024x24"},
                    EntryCase{"RoundedAtDepth16", "nord", {}, "1280x1024x16"}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

}  // namespace
