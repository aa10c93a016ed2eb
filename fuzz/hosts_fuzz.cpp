// Fuzzes the split of the host entry's text against a plain reading of the host rule: the
// hosts kept, their names, and the message at the first bad token.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/hosts.h"
#include "fuzz_support.h"

namespace {

const std::string bad_prefix = "hopmon: bad host: ";

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// letters and digits of the C locale and "-.:_", no leading "-"
bool valid_token(const std::string& token) {
  if (token.empty() || token[0] == '-') return false;
  for (char c : token) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !(std::isalnum(byte) || std::strchr("-.:_", c))) return false;
  }
  return true;
}

// The entry's text ends at its first NUL, like the C string it is read as.
std::vector<std::string> tokens_of(const std::string& text) {
  std::vector<std::string> tokens;
  const std::string visible = text.c_str();
  std::size_t at = 0;
  while (at < visible.size()) {
    while (at < visible.size() && blank(visible[at])) ++at;
    std::size_t end = at;
    while (end < visible.size() && !blank(visible[end])) ++end;
    if (end > at) tokens.push_back(visible.substr(at, end - at));
    at = end;
  }
  return tokens;
}

void check_record(const HostRecord& record, const std::string& token) {
  fuzz_require(std::memchr(record.host, '\0', sizeof record.host) != nullptr, "host name not NUL-terminated");
  fuzz_require(is_valid_host(record.host), "stored host breaks the host rule");
  fuzz_require(record.host == token.substr(0, 255), "stored name is not the token cut to 255 bytes");
  fuzz_require(record.min_ms == -1 && record.history_len == 0 && record.sent == 0 && record.lost == 0,
               "host record not fresh");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<HostRecord> hosts;
  std::string message;
  const bool accepted = split_hosts(text, hosts, message);

  const std::vector<std::string> tokens = tokens_of(text);
  std::size_t bad = 0;
  while (bad < tokens.size() && valid_token(tokens[bad])) ++bad;
  fuzz_require(accepted == (bad == tokens.size()), "accepted or refused against the host rule");
  fuzz_require(hosts.size() <= 16, "more than 16 hosts");

  std::vector<std::string> kept(tokens.begin(), tokens.begin() + std::min<std::size_t>(bad, 16));
  if (accepted && kept.empty()) kept.push_back("127.0.0.1");
  fuzz_require(hosts.size() == kept.size(), "wrong number of hosts");
  for (std::size_t i = 0; i < hosts.size(); ++i) check_record(hosts[i], kept[i]);

  if (accepted) {
    fuzz_require(message.empty(), "message on acceptance");
  } else {
    fuzz_require(message.compare(0, bad_prefix.size(), bad_prefix) == 0, "message without its prefix");
    fuzz_require(message.size() <= 511, "message longer than 511 bytes");
    fuzz_require(message == (bad_prefix + tokens[bad]).substr(0, 511), "message does not quote the token");
  }
  return 0;
}
