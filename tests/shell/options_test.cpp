// The common command line: outcomes, messages byte for byte, values, ordering rules,
// the theme and render-mode variables, and the usage text.
#include "shell/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/theme.h"

namespace {

// Handed to the parser and to build_usage alike. The second line of hopmon_usage repeats it word
// for word, so the two have to change together.
const char* const app_help = "app options: none (GUI app; common options above)";
// The names end the CSV header in the usage text, in this order. A list with entries is also what
// makes --logging and --interval available; with an empty one the parser refuses both.
const std::vector<std::string> hopmon_fields = {"rx_bytes", "tx_bytes"};

// hopmon's usage text, written out by hand
const std::string hopmon_usage =
    "usage: hopmon [common options] [app options]\n"
    "app options: none (GUI app; common options above)\n"
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; PANELKIT_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, 200x150..7680x4320\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         PANELKIT_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n"
    "  --logging FILE.csv     CSV log (append; header timestamp,app,event,rx_bytes,tx_bytes)\n"
    "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";

// What one parser call leaves behind: its return value, the two captured streams and the filled
// options. The outcome starts at -1 and is replaced by the parser's result.
struct ParseRun {
  int outcome = -1;
  std::string out;
  std::string err;
  AppOptions options;
};

// Runs the parser on "hopmon" + `args`. Each argument is a heap block of its exact size and
// argv has exactly argc entries, so the sanitizer catches a read past either.
ParseRun run_parser(const std::vector<std::string>& args,
               const std::vector<std::string>& log_fields = hopmon_fields,
               const std::vector<std::string>& app_options = {}) {
  // The program name takes slot 0, as in main, so the arguments under test start at index 1.
  std::vector<std::string> all = {"hopmon"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<std::unique_ptr<char[]>> storage;
  std::unique_ptr<char*[]> argv(new char*[all.size()]);
  // The extra byte holds the terminating zero, so an empty argument still gets a block of one
  // byte. Unlike main's argv, this array has no null pointer after the last entry: the parser has
  // to stop by argc. The blocks are freed on return while run.options lives on, so the texts the
  // tests read from it must be copies.
  for (std::size_t i = 0; i < all.size(); ++i) {
    storage.emplace_back(new char[all[i].size() + 1]);
    std::memcpy(storage.back().get(), all[i].c_str(), all[i].size() + 1);
    argv[i] = storage.back().get();
  }
  ParseRun run;
  // Googletest allows one capture per stream at a time, so nothing called between here and the two
  // reads below may start its own. That is why the tests call theme_list() before run_parser and
  // keep the result.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.outcome = parse_common_options(static_cast<int>(all.size()), argv.get(), "hopmon", "1.0.0",
                                     app_help, app_options, log_fields, run.options);
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// Gets the expected listing from the printing function itself, so a change to the set of themes
// needs no edit in the expected messages. The cases then check where the list appears and what
// precedes it, not its content.
std::string theme_list() {
  testing::internal::CaptureStdout();
  print_theme_list(stdout);
  return testing::internal::GetCapturedStdout();
}

// Builds the label shown when a case fails. Each argument is cut to 40 characters, because some
// cases pass thousands of them; the brackets keep blanks and empty arguments visible.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg.substr(0, 40) + "]";
  return text;
}

// The parser reads environment variables and changes process-wide state: the theme, the render
// mode and the rounded look. Resetting on both sides of a test keeps it independent of what ran
// before and leaves nothing for the tests that follow.
class OptionsTest : public testing::Test {
 protected:
  void SetUp() override { reset_state(); }
  void TearDown() override { reset_state(); }

  // The variables go first, so that a setting looked up again after its reset finds none of them.
  // Table tests also call this between cases. A variable for a case must be set after this call,
  // or it is removed again.
  static void reset_state() {
    unsetenv("PANELKIT_THEME");
    unsetenv("PANELKIT_RENDER_MODE");
    unsetenv("PANELKIT_ROUNDED");
    reset_render_mode();
    set_current_theme(nullptr);
    reset_rounded_look();
  }
};

}  // namespace

TEST_F(OptionsTest, NoArgumentsKeepsTheDefaults) {
  // Dirty differs from the default, retained, so a parser that reset the mode on an empty command
  // line would be caught at the end of this test.
  set_render_mode(RenderMode::dirty);  // not touched without options
  const ParseRun run = run_parser({});
  EXPECT_EQ(run.outcome, parse_continue);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const AppOptions& o = run.options;
  EXPECT_EQ(o.theme, nullptr);
  EXPECT_EQ(current_theme(), nullptr);
  // Zero stands for no size requested. It cannot be mistaken for a parsed value, since the
  // smallest accepted geometry is 200x150.
  EXPECT_EQ(o.width, 0);
  EXPECT_EQ(o.height, 0);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_EQ(o.screenshot_path, "");
  EXPECT_EQ(o.verbosity, 0);
  EXPECT_EQ(o.logging_path, "");
  EXPECT_DOUBLE_EQ(o.interval, 5.0);
  EXPECT_EQ(o.render_mode_word, "");
  EXPECT_FALSE(o.prerender);
  EXPECT_TRUE(o.app_args.empty());
  EXPECT_EQ(render_mode(), RenderMode::dirty);
  EXPECT_FALSE(rounded_active());
}

// Arguments are handled from left to right and the first one that ends the run decides: --version
// before --help prints only the version. Requested texts go to stdout with parse_done; a rejected
// theme name goes to stderr, followed by the list.
TEST_F(OptionsTest, HelpVersionAndThemeListEndTheRun) {
  const std::string list = theme_list();
  struct Case {
    std::vector<std::string> args;
    int outcome;
    std::string out;
    std::string err;
  };
  // A bare --theme lists the themes when it comes last or when the next argument starts with two
  // dashes. A single dash does not count, so "-x" and "-" are looked up as names. "--theme=" does
  // supply a value, the empty name, and is therefore an error rather than a listing.
  const Case cases[] = {
      {{"--help"}, parse_done, hopmon_usage, ""},
      {{"-h"}, parse_done, hopmon_usage, ""},
      {{"--help", "--bogus"}, parse_done, hopmon_usage, ""},  // the bad option is never reached
      {{"--geometry", "800x600", "--help"}, parse_done, hopmon_usage, ""},
      {{"--version"}, parse_done, "hopmon 1.0.0\n", ""},
      {{"--version", "--help"}, parse_done, "hopmon 1.0.0\n", ""},
      {{"--theme"}, parse_done, list, ""},                   // last argument
      {{"--theme", "--fullscreen"}, parse_done, list, ""},   // next one is an option
      {{"--theme", "--"}, parse_done, list, ""},
      {{"--theme", "NORD"}, parse_usage_error, "", "error: unknown theme 'NORD'\n" + list},
      {{"--theme="}, parse_usage_error, "", "error: unknown theme ''\n" + list},
      {{"--theme", "-x"}, parse_usage_error, "", "error: unknown theme '-x'\n" + list},
      {{"--theme", "-"}, parse_usage_error, "", "error: unknown theme '-'\n" + list},
      {{"--theme=nord", "--theme", "nope", "--help"}, parse_usage_error, "",
       "error: unknown theme 'nope'\n" + list},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    reset_state();
    const ParseRun run = run_parser(c.args);
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    // The last case accepts nord before it fails on nope, so this also checks that a theme
    // accepted earlier does not remain in the options after an error.
    if (c.outcome == parse_usage_error) {
      EXPECT_EQ(run.options.theme, nullptr);
    }
  }
}

// Covers unknown options, absent values and rejected values. Parsing stops at the first error:
// "--geometry 1x1 --foo" reports only the geometry, and "--bogus --help" never gets to the help.
TEST_F(OptionsTest, OptionErrorsPrintMessageAndUsage) {
  // Both texts must come back whole in the message, so output cut at a fixed buffer size of a few
  // hundred bytes would fail here.
  const std::string long_name = "--" + std::string(5000, 'a');
  const std::string long_geometry = std::string(3000, '9') + "x600";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The geometry values sit one step outside each limit: 199 and 149 below, 7681 and 4321 above.
  // The oversized height is 2^32 + 600, which would pass as 600 if it were cut to 32 bits. An
  // empty value counts as absent for --screenshot, --logging and --render-mode, but as a bad value
  // for --geometry and --interval. Only an option given as the last argument has no value at all,
  // so --interval takes "--verbose" as its text and rejects it.
  const Case cases[] = {
      {{"--bogus", "--help"}, "unknown option --bogus"},  // the error comes first
      {{"--foo"}, "unknown option --foo"},
      {{"--"}, "unknown option --"},
      {{"--themes"}, "unknown option --themes"},  // not "--theme" nor "--theme="
      {{"--logic=x"}, "unknown option --logic=x"},
      {{"--help=1"}, "unknown option --help=1"},
      {{"--fullscreen=yes"}, "unknown option --fullscreen=yes"},
      {{long_name}, "unknown option " + long_name},
      {{"--geometry"}, "--geometry needs WxH"},
      {{"--fullscreen", "--geometry"}, "--geometry needs WxH"},
      {{"--geometry="}, "invalid --geometry '' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "199x150"}, "invalid --geometry '199x150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "200x149"}, "invalid --geometry '200x149' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "7681x600"}, "invalid --geometry '7681x600' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800x4321"}, "invalid --geometry '800x4321' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800X600"}, "invalid --geometry '800X600' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800x600x"}, "invalid --geometry '800x600x' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800x600 "}, "invalid --geometry '800x600 ' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800x"}, "invalid --geometry '800x' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "x600"}, "invalid --geometry 'x600' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "-800x600"}, "invalid --geometry '-800x600' (want WxH, 200x150..7680x4320)"},
      // only digits form the numbers: no blank or sign before or inside either of them
      {{"--geometry", " 200x150"}, "invalid --geometry ' 200x150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "+200x+150"}, "invalid --geometry '+200x+150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "200x 150"}, "invalid --geometry '200x 150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "200x+150"}, "invalid --geometry '200x+150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "200 x150"}, "invalid --geometry '200 x150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "\t200x150"}, "invalid --geometry '\t200x150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "200x-0150"}, "invalid --geometry '200x-0150' (want WxH, 200x150..7680x4320)"},
      // 2^32 + 800: wraps to 800 in a plain "%d" scan
      {{"--geometry", "4294968096x600"},
       "invalid --geometry '4294968096x600' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800x4294967896"},
       "invalid --geometry '800x4294967896' (want WxH, 200x150..7680x4320)"},
      {{"--geometry=" + long_geometry},
       "invalid --geometry '" + long_geometry + "' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "1x1", "--foo"}, "invalid --geometry '1x1' (want WxH, 200x150..7680x4320)"},
      {{"--screenshot"}, "--screenshot needs a file"},
      {{"--screenshot="}, "--screenshot needs a file"},
      {{"--screenshot", ""}, "--screenshot needs a file"},
      {{"--logging"}, "--logging needs a file"},
      {{"--logging="}, "--logging needs a file"},
      {{"--interval"}, "--interval needs seconds"},
      {{"--interval="}, "invalid --interval '' (must be a number > 0)"},  // empty is not missing
      {{"--interval", "0"}, "invalid --interval '0' (must be a number > 0)"},
      {{"--interval", "-1"}, "invalid --interval '-1' (must be a number > 0)"},
      {{"--interval", "5s"}, "invalid --interval '5s' (must be a number > 0)"},
      {{"--interval", "nan"}, "invalid --interval 'nan' (must be a number > 0)"},
      {{"--interval", "inf"}, "invalid --interval 'inf' (must be a number > 0)"},
      {{"--interval", "1e400"}, "invalid --interval '1e400' (must be a number > 0)"},  // overflows
      {{"--interval", "2 "}, "invalid --interval '2 ' (must be a number > 0)"},
      {{"--interval", " "}, "invalid --interval ' ' (must be a number > 0)"},
      {{"--interval", "--verbose"}, "invalid --interval '--verbose' (must be a number > 0)"},
      {{"--render-mode"}, "--render-mode needs immediate|dirty|retained"},
      {{"--render-mode="}, "--render-mode needs immediate|dirty|retained"},
      {{"--render-mode", "fast"}, "invalid --render-mode 'fast' (want immediate|dirty|retained)"},
      {{"--render-mode=Dirty"}, "invalid --render-mode 'Dirty' (want immediate|dirty|retained)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    reset_state();
    const ParseRun run = run_parser(c.args);
    EXPECT_EQ(run.outcome, parse_usage_error);
    EXPECT_EQ(run.out, "");
    // The comparison covers the complete stream: one error line, then the full usage text, with
    // nothing before, between or after.
    EXPECT_EQ(run.err, "error: " + c.message + "\n" + hopmon_usage);
  }
}

TEST_F(OptionsTest, AppWithoutLogFieldsRefusesLogging) {
  // hopmon_usage cannot serve here, because it describes the logging options. The text for an
  // empty field list differs, and its ending is checked in BuildUsage.NoHelpAndNoLogging.
  const std::string usage = build_usage("hopmon", app_help, {});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Support is checked before the value: a bare --logging reports that the app lacks it, not that
  // a file name is needed.
  const Case cases[] = {
      {{"--logging", "x.csv"}, "--logging not supported by this app"},
      {{"--logging"}, "--logging not supported by this app"},
      {{"--interval=5"}, "--interval not supported by this app (logging is N/A, see README)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    // The empty list replaces the default hopmon_fields and so turns logging off for this run.
    const ParseRun run = run_parser(c.args, {});
    EXPECT_EQ(run.outcome, parse_usage_error);
    EXPECT_EQ(run.err, "error: " + c.message + "\n" + usage);
  }
}

// Both limits are inclusive, and both spellings, "--geometry V" and "--geometry=V", give the same
// result. Size is judged by value and not by digit count, so a long run of leading zeros before
// 800 is still 800.
TEST_F(OptionsTest, GeometryWithinBounds) {
  struct Case {
    std::vector<std::string> args;
    int width;
    int height;
  };
  const Case cases[] = {
      {{"--geometry", "200x150"}, 200, 150},
      {{"--geometry=7680x4320"}, 7680, 4320},
      {{"--geometry", "0200x0150"}, 200, 150},  // leading zeros are digits too
      {{"--geometry", "000000000000000000000800x600"}, 800, 600},
      {{"--geometry", "300x200", "--geometry=400x300"}, 400, 300},  // the last one wins
      {{"--fullscreen", "--geometry", "800x600"}, 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const ParseRun run = run_parser(c.args);
    // The error text is added to the failure output, since the parser's message tells why a case
    // was refused. A failed ASSERT leaves the whole test, so the cases after it do not run.
    ASSERT_EQ(run.outcome, parse_continue) << run.err;
    EXPECT_EQ(run.options.width, c.width);
    EXPECT_EQ(run.options.height, c.height);
  }
}

TEST_F(OptionsTest, IntervalForms) {
  struct Case {
    std::vector<std::string> args;
    double want;
  };
  // The number may be in any of the usual floating-point notations: 1e1 is 10, and 0x1p3 is 1
  // times 2^3, that is 8. Blanks are accepted in front only; "2 " is among the rejected values of
  // OptionErrorsPrintMessageAndUsage.
  const Case cases[] = {
      {{"--interval", "0.25"}, 0.25},
      {{"--interval=1e1"}, 10.0},
      {{"--interval", "0x1p3"}, 8.0},  // hexadecimal form
      {{"--interval", " +2"}, 2.0},    // leading blank and sign
      {{"--interval", "9", "--interval", "3"}, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const ParseRun run = run_parser(c.args);
    ASSERT_EQ(run.outcome, parse_continue) << run.err;
    EXPECT_DOUBLE_EQ(run.options.interval, c.want);
  }
}

TEST_F(OptionsTest, FlagsAndPaths) {
  const ParseRun run = run_parser(
      {"--fullscreen", "--quiet", "--prerender", "--screenshot=shot.png", "--logging", "log.csv"});
  ASSERT_EQ(run.outcome, parse_continue) << run.err;
  EXPECT_TRUE(run.options.fullscreen);
  EXPECT_EQ(run.options.verbosity, -1);
  EXPECT_TRUE(run.options.prerender);
  EXPECT_EQ(run.options.screenshot_path, "shot.png");
  EXPECT_EQ(run.options.logging_path, "log.csv");
  // The later switch replaces the earlier one. If the two were added up, -1 and +1 would give 0
  // instead of 1.
  EXPECT_EQ(run_parser({"--quiet", "--verbose"}).options.verbosity, 1);
}

// --screenshot takes the next argument even if it looks like an option, unlike --theme, which
// would list the themes here. Verbosity staying 0 shows that "--verbose" was used up as the file
// name and not read a second time as a switch.
TEST_F(OptionsTest, ValueIsTakenWhateverItLooksLike) {
  const ParseRun run = run_parser({"--screenshot", "--verbose", "--logging=a=b.csv"});
  ASSERT_EQ(run.outcome, parse_continue) << run.err;
  EXPECT_EQ(run.options.screenshot_path, "--verbose");
  EXPECT_EQ(run.options.verbosity, 0);
  EXPECT_EQ(run.options.logging_path, "a=b.csv");  // everything after the first "="
}

TEST_F(OptionsTest, ArgumentsLeftToTheApplication) {
  // The trailing "=" makes the first entry a prefix that accepts "--count=3" as well as an empty
  // "--count="; an entry without it must match the whole argument.
  const std::vector<std::string> own = {"--count=", "--dry"};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> app_options;
    std::vector<std::string> want;
  };
  // Bare words and unknown single-dash arguments are passed on in order, while common options
  // between them are taken out, as --verbose is in the third case. From --logic on the rest is
  // handed over unread, itself included: "--theme NORD" after it raises no error and "--help"
  // prints nothing. Only the exact word does this; "--logic=x" is an unknown option.
  const Case cases[] = {
      {{"foo", "-x", "-"}, {}, {"foo", "-x", "-"}},
      {{"--logic", "--help", "x"}, {}, {"--logic", "--help", "x"}},  // nothing after is read
      {{"a", "--verbose", "--logic", "--theme", "NORD"}, {}, {"a", "--logic", "--theme", "NORD"}},
      {{"--count=3", "--dry", "b"}, own, {"--count=3", "--dry", "b"}},
      {{"--count="}, own, {"--count="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const ParseRun run = run_parser(c.args, hopmon_fields, c.app_options);
    ASSERT_EQ(run.outcome, parse_continue) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.options.app_args, c.want);
  }
  const char* refused[] = {"--dryrun", "--count"};  // "--dry" is exact, "--count=" a prefix
  for (const char* argument : refused) {
    SCOPED_TRACE(argument);
    const ParseRun run = run_parser({argument}, hopmon_fields, own);
    EXPECT_EQ(run.outcome, parse_usage_error);
    EXPECT_EQ(run.err, std::string("error: unknown option ") + argument + "\n" + hopmon_usage);
  }
}

// The option beats the variable, and --prerender beats --render-mode in either order, forcing
// retained. An unknown word in the variable quietly falls back to retained, whereas the same word
// given to --render-mode is a usage error.
TEST_F(OptionsTest, RenderModeFromOptionAndVariable) {
  struct Case {
    const char* variable;  // nullptr: unset
    std::vector<std::string> args;
    RenderMode want;
  };
  const Case cases[] = {
      {nullptr, {}, RenderMode::retained},
      {"immediate", {}, RenderMode::immediate},
      {"dirty", {}, RenderMode::dirty},
      {"retained", {}, RenderMode::retained},
      {"prerender", {}, RenderMode::retained},
      {"Immediate", {}, RenderMode::retained},  // case-sensitive
      {"DIRTY", {}, RenderMode::retained},
      {"fast", {}, RenderMode::retained},
      {"", {}, RenderMode::retained},
      {"immediate", {"--render-mode", "dirty"}, RenderMode::dirty},  // the option wins
      {"dirty", {"--render-mode=immediate"}, RenderMode::immediate},
      {"immediate", {"--render-mode", "retained"}, RenderMode::retained},
      {"immediate", {"--render-mode", "prerender"}, RenderMode::retained},
      {nullptr, {"--prerender", "--render-mode", "immediate"}, RenderMode::retained},
      {nullptr, {"--render-mode", "dirty", "--prerender"}, RenderMode::retained},
      {"dirty", {"--prerender"}, RenderMode::retained},
      {"dirty", {"--fullscreen"}, RenderMode::dirty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.variable ? c.variable : "(unset)") << " "
                                    << joined(c.args));
    // This has to come before setenv: it clears the variable and drops the mode remembered from
    // the previous case. Without it a case could see the earlier mode.
    reset_state();
    if (c.variable) setenv("PANELKIT_RENDER_MODE", c.variable, 1);
    const ParseRun run = run_parser(c.args);
    ASSERT_EQ(run.outcome, parse_continue) << run.err;
    EXPECT_EQ(render_mode(), c.want);
  }
  reset_state();
  // The mode itself becomes retained, but the word is kept as typed, so prerender can still be
  // told apart from a plain retained.
  EXPECT_EQ(run_parser({"--render-mode", "prerender"}).options.render_mode_word, "prerender");
}

// The first render_mode() call fixes the answer, and a later change of the variable goes unnoticed
// until reset_render_mode(). A test that sets the variable must therefore do so before the mode is
// first asked for, or reset it.
TEST_F(OptionsTest, RenderModeVariableIsReadOnce) {
  setenv("PANELKIT_RENDER_MODE", "immediate", 1);
  EXPECT_EQ(render_mode(), RenderMode::immediate);
  setenv("PANELKIT_RENDER_MODE", "dirty", 1);
  EXPECT_EQ(render_mode(), RenderMode::immediate);
  reset_render_mode();
  EXPECT_EQ(render_mode(), RenderMode::dirty);
}

// The variable is consulted only if no option named a theme: "nope" in it does no harm beside
// --theme=dracula. Used as the fallback, an unknown name is an error here, unlike in
// PANELKIT_RENDER_MODE. An empty variable means no theme, although an empty --theme= is refused.
TEST_F(OptionsTest, ThemeFromOptionOrVariable) {
  const std::string list = theme_list();
  struct Case {
    const char* variable;  // nullptr: unset
    std::vector<std::string> args;
    int outcome;
    const char* want;  // key, nullptr: none
    std::string err;
  };
  const Case cases[] = {
      {nullptr, {"--theme", "nord"}, parse_continue, "nord", ""},
      {nullptr, {"--theme=dracula", "--theme", "nord"}, parse_continue, "nord", ""},
      {"nord", {}, parse_continue, "nord", ""},
      {"nord", {"--theme", "dracula"}, parse_continue, "dracula", ""},  // the option wins
      {"nope", {"--theme=dracula"}, parse_continue, "dracula", ""},
      {"", {}, parse_continue, nullptr, ""},  // empty means none
      {"nope", {}, parse_usage_error, nullptr, "error: unknown theme 'nope'\n" + list},
      {"Nord", {"foo"}, parse_usage_error, nullptr, "error: unknown theme 'Nord'\n" + list},
      {"nord", {"--logic", "--help", "x"}, parse_continue, "nord", ""},  // fallback still runs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.variable ? c.variable : "(unset)") << " "
                                    << joined(c.args));
    reset_state();
    if (c.variable) setenv("PANELKIT_THEME", c.variable, 1);
    const ParseRun run = run_parser(c.args);
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // The checks compare addresses, so the options and the current theme must point to the very
    // entry find_theme returns; a copy with equal colours would fail. A case without a theme
    // expects a null pointer.
    const Theme* want = c.want ? find_theme(c.want) : nullptr;
    EXPECT_EQ(run.options.theme, want);
    // The process-wide theme and look are checked only for accepted runs. Choosing a theme also
    // switches the rounded look on, and having none leaves it off.
    if (c.outcome == parse_continue) {
      EXPECT_EQ(current_theme(), want);
      EXPECT_EQ(rounded_active(), want != nullptr);
    }
  }
}

TEST_F(OptionsTest, ThemeSwitchesOnTheRoundedLookUnlessVetoed) {
  ParseRun run = run_parser({"--theme", "github-light"});
  ASSERT_EQ(run.outcome, parse_continue);
  EXPECT_TRUE(rounded_active());
  // Strength and background are both checked to show that the look is filled in from the chosen
  // theme and not merely switched on.
  EXPECT_DOUBLE_EQ(rounded_look().shadow_strength, 0.18);
  EXPECT_TRUE(rounded_look().background == find_theme("github-light")->background);

  // The first run left github-light and its look in place. Clearing them means the checks below
  // can only be met by the second run, and the veto variable has to be set after this call, which
  // would otherwise remove it.
  reset_state();
  setenv("PANELKIT_ROUNDED", "off", 1);
  run = run_parser({"--theme", "nord"});
  ASSERT_EQ(run.outcome, parse_continue);
  EXPECT_EQ(current_theme(), find_theme("nord"));  // the colours still apply
  EXPECT_FALSE(rounded_look().enabled);
}

// The other tests use hopmon_usage as the expected parser output. Comparing it with build_usage
// directly shows whether a failure there lies in the text or in the parser.
TEST(BuildUsage, HopmonText) {
  EXPECT_EQ(build_usage("hopmon", app_help, hopmon_fields), hopmon_usage);
}

// An empty help text must not leave a blank line: "common options:" follows the usage line at
// once. The logging and interval lines are replaced by the note that closes the text.
TEST(BuildUsage, NoHelpAndNoLogging) {
  const std::string usage = build_usage("tool", "", {});
  const std::string head = "usage: tool [common options] [app options]\ncommon options:\n";
  const std::string tail =
      "  --prerender            retained + warm caches on first frame\n"
      "  --logging/--interval   not supported by this app: one-shot file/content\n"
      "operation, no sampled state (see README)\n";
  EXPECT_EQ(usage.compare(0, head.size(), head), 0) << usage;
  // Has to stop the test when it fails: the subtraction below is unsigned, so a usage text shorter
  // than the tail would wrap to a huge offset and make substr throw.
  ASSERT_GE(usage.size(), tail.size());
  EXPECT_EQ(usage.substr(usage.size() - tail.size()), tail);
}

TEST(BuildUsage, OneColumnPerLogField) {
  // The field names follow the three fixed columns, so {"cpu"} gives timestamp,app,event,cpu. The
  // text searched for runs on into the --interval line, which also proves that nothing comes after
  // the last field but the closing bracket.
  const std::string usage = build_usage("tool", "", {"cpu"});
  EXPECT_NE(usage.find("  --logging FILE.csv     CSV log (append; header timestamp,app,event,cpu)\n"
                       "  --interval SECONDS"),
            std::string::npos)
      << usage;
}
