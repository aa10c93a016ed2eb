// The watch's process-wide monitoring state, as a fresh process finds it.
#include "app/watch.h"

#include <gtest/gtest.h>

namespace {

TEST(MonitorStateTest, ProcessWideStateStartsEmpty) {
  MonitorState& state = monitor_state();
  EXPECT_EQ(&state, &monitor_state());
  EXPECT_TRUE(state.hosts.empty());
  EXPECT_TRUE(state.graph_values.empty());
  EXPECT_EQ(state.rounds, 0);
  EXPECT_FALSE(state.watching);
  EXPECT_FALSE(state.live);
}

}  // namespace
