/*
 * Checks the host list's parsing at three levels: single characters, whole names, and the text a
 * user types. The split tests hand split_hosts a record vector and a message, then compare the
 * kept hosts and the exact message. An accepted text leaves the message empty, while a rejected
 * one names the first bad host and still leaves the good ones before it in the vector.
 */
#include "app/hosts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies each host into a std::string, so that a whole list compares by content in one
// expectation.
std::vector<std::string> names(const std::vector<HostRecord>& hosts) {
  std::vector<std::string> out;
  for (const HostRecord& h : hosts) out.push_back(h.host);
  return out;
}

TEST(HostRule, AcceptsNamesAndAddressesRejectsTheRest) {
  struct Case {
    const char* host;
    bool valid;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"example.com", true},  // a string only: never resolved here
      {"fe80::1", true},
      {"my-host.local_net", true},
      {"A9", true},
      {"bad;rm", false},    // command separator
      {"-c", false},        // would read as an option
      {"-", false},         // leading hyphen
      {"/", false},         // path
      {"*", false},         // glob
      {"a b", false},       // space
      {"caf\xc3\xa9", false},  // non-ASCII bytes
      {"$(id)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(is_valid_host(c.host), c.valid);
  }
  EXPECT_FALSE(is_valid_host(nullptr));
}

TEST(HostRule, CharacterRuleIgnoresSignAndLocale) {
  EXPECT_TRUE(is_valid_host_char('z'));
  EXPECT_TRUE(is_valid_host_char(':'));
  EXPECT_FALSE(is_valid_host_char(static_cast<char>(0xe9)));  // negative as a plain char
  EXPECT_FALSE(is_valid_host_char(0xe9));
  EXPECT_FALSE(is_valid_host_char(0));
  // 0x141 is 321, or 65 + 256: narrowing the argument to a char before the check would turn it
  // into 'A' and accept it.
  EXPECT_FALSE(is_valid_host_char(0x141));  // 'A' + 256 is not 'A'
}

TEST(SplitHosts, WhiteSpaceSeparatesWithoutEmptyHosts) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"127.0.0.1 example.com", {"127.0.0.1", "example.com"}},
      {"  a   b  ", {"a", "b"}},
      {"\ta\t\tb\t", {"a", "b"}},
      {"\na\n\r\nb\n", {"a", "b"}},
      {"a\vb\fc", {"a", "b", "c"}},
      {"", {"127.0.0.1"}},
      {" \t\n ", {"127.0.0.1"}},
  };
  for (const Case& c : cases) {
    // PrintToString escapes tabs and newlines, so a failing case can be told apart in the trace.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    std::vector<HostRecord> hosts;
    // Starts non-empty to prove that success clears an old message.
    std::string message = "stale";
    EXPECT_TRUE(split_hosts(c.text, hosts, message));
    EXPECT_EQ(names(hosts), c.want);
    EXPECT_EQ(message, "");
  }
}

TEST(SplitHosts, StopsAtTheFirstBadHostKeepingThoseBefore) {
  struct Case {
    const char* text;
    std::string message;
    std::vector<std::string> kept;
  };
  // In the first case "also" is valid but follows the bad host, so it is not kept, and the later
  // "-c" is not reported.
  const Case cases[] = {
      {"good bad;rm also -c", "hopmon: bad host: bad;rm", {"good"}},
      {"-c 1", "hopmon: bad host: -c", {}},
      {"a / b", "hopmon: bad host: /", {"a"}},
      {"a *", "hopmon: bad host: *", {"a"}},
      {"x\xff y", "hopmon: bad host: x\xff", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<HostRecord> hosts;
    std::string message;
    EXPECT_FALSE(split_hosts(c.text, hosts, message));
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(names(hosts), c.kept);
  }
}

TEST(SplitHosts, KeepsSixteenHostsButChecksTheRest) {
  std::string text;
  for (int i = 1; i <= 17; ++i) text += "h" + std::to_string(i) + " ";
  std::vector<HostRecord> hosts;
  std::string message;
  ASSERT_TRUE(split_hosts(text, hosts, message));
  // The seventeenth host, h17, is dropped without a message or a failure.
  ASSERT_EQ(hosts.size(), 16u);
  EXPECT_STREQ(hosts[15].host, "h16");
  EXPECT_EQ(message, "");

  // a bad host after the sixteenth still rejects the text
  EXPECT_FALSE(split_hosts(text + "bad;rm", hosts, message));
  EXPECT_EQ(message, "hopmon: bad host: bad;rm");
  EXPECT_EQ(hosts.size(), 16u);
}

TEST(SplitHosts, NewRecordsAreEmptyAndLongNamesCut) {
  const std::string long_name(300, 'a');
  std::vector<HostRecord> hosts;
  std::string message;
  ASSERT_TRUE(split_hosts(long_name + " b", hosts, message));
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(std::string(hosts[0].host), std::string(255, 'a'));
  const HostRecord& b = hosts[1];
  EXPECT_EQ(b.history_len, 0);
  EXPECT_EQ(b.sent, 0);
  EXPECT_EQ(b.lost, 0);
  EXPECT_EQ(b.min_ms, -1);
  EXPECT_EQ(b.max_ms, 0);
  EXPECT_EQ(b.total_ms, 0);
}

TEST(SplitHosts, RejectionMessageCutTo511Bytes) {
  // The ';' is byte 601, so the check must cover the whole token, not just the 255 bytes a record
  // keeps. The prefix takes 18 bytes of the message, which leaves room for 493 of the letters.
  const std::string token = std::string(600, 'a') + ";";
  std::vector<HostRecord> hosts;
  std::string message;
  EXPECT_FALSE(split_hosts(token, hosts, message));
  EXPECT_EQ(message.size(), 511u);
  EXPECT_EQ(message, ("hopmon: bad host: " + token).substr(0, 511));
}

TEST(SplitHosts, TextEndsAtItsFirstNul) {
  std::vector<HostRecord> hosts;
  std::string message;
  // The explicit length 5 carries the NUL and ";rm" into the string; without it the constructor
  // would stop at "a".
  EXPECT_TRUE(split_hosts(std::string("a\0;rm", 5), hosts, message));
  EXPECT_EQ(names(hosts), std::vector<std::string>{"a"});
}

}  // namespace
