// Host list validation: the character rule and the split of the entry's text.
#include "app/hosts.h"

#include <cstring>

namespace {

constexpr char default_host[] = "127.0.0.1";
constexpr char bad_host_prefix[] = "hopmon: bad host: ";
constexpr std::size_t message_max = 511;  // bytes, without the NUL

// isspace of the C locale, without its undefined behaviour for negative chars
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_valid_token(const char* token, std::size_t length) {
  if (length == 0 || token[0] == '-') return false;
  for (std::size_t i = 0; i < length; ++i)
    if (!is_valid_host_char(static_cast<unsigned char>(token[i]))) return false;
  return true;
}

}  // namespace

bool is_valid_host_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '_';
}

bool is_valid_host(const char* host) { return host && is_valid_token(host, std::strlen(host)); }

bool split_hosts(const std::string& text, std::vector<HostRecord>& hosts, std::string& message) {
  hosts.clear();
  message.clear();
  // the text is read as a C string: it ends at its first NUL
  const char* p = text.c_str();
  while (*p) {
    while (is_space(*p)) ++p;
    if (!*p) break;
    const char* token = p;
    while (*p && !is_space(*p)) ++p;
    const std::size_t length = static_cast<std::size_t>(p - token);
    if (!is_valid_token(token, length)) {
      message = bad_host_prefix;
      message.append(token, length);
      if (message.size() > message_max) message.resize(message_max);
      return false;
    }
    if (hosts.size() < max_hosts) hosts.push_back(make_host_record(token, length));
  }
  if (hosts.empty()) hosts.push_back(make_host_record(default_host, sizeof default_host - 1));
  return true;
}
