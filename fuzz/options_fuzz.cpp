// Fuzzes the common command line. The input is one argument per line, except lines that
// begin with THEME=, RENDER= or ROUNDED= (the values of PANELKIT_THEME, PANELKIT_RENDER_MODE
// and PANELKIT_ROUNDED; unset without such a line) and LOGFIELDS= or APPOPTS= (comma lists
// standing in for another application's log columns and options; hopmon's by default).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/options.h"
#include "shell/theme.h"

namespace {

// One fuzz input taken apart by read_setup. args starts with the program name because it becomes
// argv, where index 0 is not an option.
struct Setup {
  std::vector<std::string> args{"hopmon"};
  std::vector<std::string> log_fields{"rx_bytes", "tx_bytes"};
  std::vector<std::string> app_options;
  // Kept apart from the texts because a bare "THEME=" line sets the variable to an empty value,
  // which is not the same as leaving it unset.
  bool has_theme = false, has_render = false, has_rounded = false;
  std::string theme, render, rounded;
};

// Writes rest only on a match, so read_setup can pass a Setup field directly and a line with
// another prefix leaves it alone. When a prefix is repeated, the last line wins.
bool take_prefix(const std::string& line, const char* prefix, std::string& rest) {
  const std::size_t length = std::strlen(prefix);
  if (line.compare(0, length, prefix) != 0) return false;
  rest = line.substr(length);
  return true;
}

std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> parts;
  // Without this return an empty text would give one empty part, and "LOGFIELDS=" could not
  // produce the no-log-fields case that check_continue tests. Otherwise empty parts are kept:
  // "a,,b" gives "a", "" and "b", and "a," gives "a" and "".
  if (text.empty()) return parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    // At the last part comma is npos, and the huge count that results is cut by substr to the rest
    // of the text.
    parts.push_back(text.substr(at, comma - at));
    if (comma == std::string::npos) return parts;
    at = comma + 1;
  }
}

Setup read_setup(const std::string& input) {
  Setup setup;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    const std::string line = input.substr(at, end - at);
    // Steps over the line break. After a last line without one, this passes the end and stops the
    // loop. An empty line becomes an empty argument, but a final line break adds none.
    at = end + 1;
    std::string rest;
    if (take_prefix(line, "THEME=", setup.theme)) setup.has_theme = true;
    else if (take_prefix(line, "RENDER=", setup.render)) setup.has_render = true;
    else if (take_prefix(line, "ROUNDED=", setup.rounded)) setup.has_rounded = true;
    else if (take_prefix(line, "LOGFIELDS=", rest)) setup.log_fields = split_commas(rest);
    else if (take_prefix(line, "APPOPTS=", rest)) setup.app_options = split_commas(rest);
    else setup.args.push_back(line);
  }
  return setup;
}

// The environment outlives a single input, so a variable without a line must be removed or it
// would keep the value of an earlier input.
void set_variable(const char* name, bool set, const std::string& value) {
  if (set) setenv(name, value.c_str(), 1);
  else unsetenv(name);
}

// The mode the parser must leave behind, from the option words or else the variable.
RenderMode expected_mode(const AppOptions& options, const Setup& setup) {
  const std::string& word = options.render_mode_word;
  // The prerender flag wins even over the word "immediate"; the variable counts only when no known
  // word was given.
  if (options.prerender || word == "prerender" || word == "retained") return RenderMode::retained;
  if (word == "immediate") return RenderMode::immediate;
  if (word == "dirty") return RenderMode::dirty;
  // argv strings and variables end at their first NUL
  const std::string variable = setup.render.c_str();
  if (setup.has_render && variable == "immediate") return RenderMode::immediate;
  if (setup.has_render && variable == "dirty") return RenderMode::dirty;
  return RenderMode::retained;
}

// Empty is allowed as well as the four words: it stands for no word on the command line.
bool is_mode_word(const std::string& word) {
  return word.empty() || word == "immediate" || word == "dirty" || word == "retained" ||
         word == "prerender";
}

void check_continue(const AppOptions& options, const Setup& setup) {
  // Both sizes are 0 or both are in range; 0x600 fails.
  fuzz_require((options.width == 0 && options.height == 0) ||
                   (options.width >= 200 && options.width <= 7680 && options.height >= 150 &&
                    options.height <= 4320),
               "geometry outside 200x150..7680x4320");
  fuzz_require(std::isfinite(options.interval) && options.interval > 0, "interval not a number > 0");
  fuzz_require(options.verbosity >= -1 && options.verbosity <= 1, "verbosity outside -1..1");
  fuzz_require(is_mode_word(options.render_mode_word), "render-mode word not one of the four");
  fuzz_require(render_mode() == expected_mode(options, setup), "wrong render mode");
  fuzz_require(current_theme() == options.theme, "current theme differs from the options");
  // A value that starts with a NUL reaches the environment as an empty string, so it is treated
  // here as no theme at all.
  fuzz_require(!setup.has_theme || setup.theme.c_str()[0] == '\0' || options.theme,
               "PANELKIT_THEME neither used nor refused");
  const std::string rounded = setup.rounded.c_str();
  const bool vetoed = setup.has_rounded && (rounded == "0" || rounded == "off");
  fuzz_require(rounded_active() == (options.theme && !vetoed), "rounded look does not follow the theme");
  if (setup.log_fields.empty()) {
    fuzz_require(options.logging_path.empty() && options.interval == 5.0,
                 "logging options taken without log fields");
  }
  // Strictly fewer, because setup.args also counts the program name: "hopmon" and one argument
  // allow at most one app argument.
  fuzz_require(options.app_args.size() < setup.args.size(), "more app arguments than arguments");
}

// At file scope because LLVMFuzzerInitialize points *argv at its storage, which must still exist
// after that function returns.
std::vector<char*> fuzzer_args;

}  // namespace

// libFuzzer's close_fd_mask discards the target's stdout and stderr but keeps its own
// report stream; a freopen of stderr here would silence the crash reports as well.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static char quiet[] = "-close_fd_mask=3";
  fuzzer_args.assign(*argv, *argv + *argc);
  // Goes in at index 1 so that the program name stays first; this needs *argc to be at least 1.
  fuzzer_args.insert(fuzzer_args.begin() + 1, quiet);
  fuzzer_args.push_back(nullptr);
  *argc += 1;
  *argv = fuzzer_args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Setup setup = read_setup(std::string(reinterpret_cast<const char*>(data), size));
  set_variable("PANELKIT_THEME", setup.has_theme, setup.theme);
  set_variable("PANELKIT_RENDER_MODE", setup.has_render, setup.render);
  set_variable("PANELKIT_ROUNDED", setup.has_rounded, setup.rounded);
  // The mode, theme and rounded look are process-wide. Without these resets, check_continue could
  // see what an earlier input left behind.
  reset_render_mode();
  set_current_theme(nullptr);
  reset_rounded_look();

  std::vector<std::string> args = setup.args;
  std::vector<char*> argv;
  // The pointers lead into args, which must not grow or shrink before the parse is over. It is a
  // copy, so whatever the parser does to the characters, setup stays as read for the checks.
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  AppOptions options;
  const int outcome = parse_common_options(static_cast<int>(args.size()), argv.data(), "hopmon", "1.0.0",
                                           "app options: none (GUI app; common options above)",
                                           setup.app_options, setup.log_fields, options);
  fuzz_require(outcome == parse_continue || outcome == parse_done || outcome == parse_usage_error,
               "outcome outside 0..2");
  // The other two outcomes are checked for nothing beyond their range.
  if (outcome == parse_continue) check_continue(options, setup);
  return 0;
}
