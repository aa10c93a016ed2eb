// append_format: short texts through the stack buffer, long ones through the second pass, both
// after whatever the string already holds.
#include <gtest/gtest.h>

#include "shell/format.h"

#include <string>

namespace {

TEST(AppendFormat, AppendsShortAndLongTextsAfterTheContent) {
  const std::string long_word(300, 'h');
  struct Case { const char* name; std::string before; std::string word; };
  const Case cases[] = {
      {"short, empty before", "", "abc"},
      {"short, after content", "row: ", "abc"},
      {"255 bytes: fits the buffer", "x", std::string(250, 'w')},
      {"256 bytes: one past it", "x", std::string(251, 'w')},
      {"long, after content", "row: ", long_word},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = c.before;
    append_format(out, "[%s|%d]", c.word.c_str(), 42);
    EXPECT_EQ(out, c.before + "[" + c.word + "|42]");
  }
}

}  // namespace
