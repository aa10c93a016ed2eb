// The suite's common command line: the argument loop, the usage text, and the process-wide
// render mode that the option and PANELKIT_RENDER_MODE settle between them.
#include "shell/options.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "shell/theme.h"

// The flag is needed because retained is both the starting value and a possible answer, so the
// mode alone could not show whether the variable has been looked at.
struct RenderSetting {
  bool read = false;  // PANELKIT_RENDER_MODE has been looked at
  RenderMode mode = RenderMode::retained;
};

static RenderSetting render_setting;

// Render mode

// "retained", "prerender" and every unknown word mean retained
static RenderMode render_mode_of(const char* word) {
  // The comparison is exact, so "Dirty" or an empty word falls through to retained without a
  // message. Words from the command line have already passed the stricter check in
  // take_render_mode.
  if (std::strcmp(word, "immediate") == 0) return RenderMode::immediate;
  if (std::strcmp(word, "dirty") == 0) return RenderMode::dirty;
  return RenderMode::retained;
}

RenderMode render_mode() {
  // The variable is consulted on the first call only, and not at all when set_render_mode came
  // before it. Later changes to the environment go unseen until reset_render_mode clears the flag.
  if (!render_setting.read) {
    const char* value = std::getenv("PANELKIT_RENDER_MODE");
    render_setting.mode = value ? render_mode_of(value) : RenderMode::retained;
    render_setting.read = true;
  }
  return render_setting.mode;
}

// Storing true in `read` along with the mode keeps a later render_mode() from replacing it with
// the variable's value.
void set_render_mode(RenderMode mode) { render_setting = RenderSetting{true, mode}; }

void reset_render_mode() { render_setting = RenderSetting{}; }

// The mode --render-mode and --prerender ask for ("prerender" and --prerender: retained), or
// none when neither was given and the variable keeps its say.
static std::optional<RenderMode> requested_render_mode(const AppOptions& options) {
  const std::string& word = options.render_mode_word;
  if (word.empty() && !options.prerender) return std::nullopt;
  // --prerender beats the word in whichever order they were given: "--prerender --render-mode
  // dirty" still ends as retained.
  if (options.prerender || word == "prerender") return RenderMode::retained;
  return render_mode_of(word.c_str());
}

// Helpers of the argument loop

static bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// `name` alone or "name=value"
static bool is_option(const std::string& argument, const char* name) {
  const std::size_t length = std::strlen(name);
  // "--geometry" and "--geometry=800x600" match, "--geometryx" does not. Reading argument[length]
  // stays in range, because once the prefix has matched, a size other than `length` can only be
  // larger.
  return argument.compare(0, length, name) == 0 &&
         (argument.size() == length || argument[length] == '=');
}

static bool is_app_option(const std::string& argument,
                          const std::vector<std::string>& app_options) {
  for (const std::string& entry : app_options) {
    // An entry ending in "=" accepts any value: "--file=" admits "--file=a" and "--file=", but not
    // a bare "--file". Every other entry must equal the whole argument.
    const bool is_prefix = !entry.empty() && entry.back() == '=';
    if (is_prefix ? starts_with(argument, entry.c_str()) : argument == entry) return true;
  }
  return false;
}

// One number of a geometry: ASCII digits only (no blank, no sign; leading zeros are
// digits), or false when there is none or it does not fit an int.
static bool scan_digits(const char*& text, int& value) {
  if (*text < '0' || *text > '9') return false;
  int number = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const int digit = *text - '0';
    // Tested before multiplying, so the int never overflows. With number 214748364, digit 7
    // passes, since (INT_MAX - 7) / 10 is also 214748364, and gives INT_MAX; digit 8 lowers the
    // limit to 214748363 and is refused.
    if (number > (INT_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  value = number;
  return true;
}

// "WxH": two numbers and the "x", nothing before, between or after them
static bool scan_geometry(const std::string& value, int& width, int& height) {
  const char* text = value.c_str();
  // For "800x600" the first scan stops at the "x" and the second at the terminator. "800x", "x600"
  // and "800x600 " all fail, but `width` may already have been written by then, so callers use the
  // results only on true.
  if (!scan_digits(text, width) || *text != 'x') return false;
  ++text;
  return scan_digits(text, height) && *text == '\0';
}

// Selects the theme called `name`; an unknown name is reported with the list.
static int choose_theme(const std::string& name, AppOptions& options) {
  const Theme* theme = find_theme(name);
  // Stored even when null, so after a failed lookup options.theme no longer holds a theme chosen
  // earlier. When --theme is repeated the last one wins, though each valid name becomes the
  // current theme on its way.
  options.theme = theme;
  if (!theme) {
    std::fprintf(stderr, "error: unknown theme '%s'\n", name.c_str());
    print_theme_list(stderr);
    return parse_usage_error;
  }
  set_current_theme(theme);
  return parse_continue;
}

// Valued options: each returns the error message, or "" when the option was taken.

static std::string take_geometry(const std::string& argument, int& index, int argc, char** argv,
                                 AppOptions& options) {
  std::string value;
  if (!take_option_value(argument, index, argc, argv, value)) return "--geometry needs WxH";
  int width = 0;
  int height = 0;
  // Both limits are inclusive: 200x150 and 7680x4320 pass, 199x150 does not. The options are
  // written only after the whole value has passed, so a refused geometry leaves them as they were.
  if (!scan_geometry(value, width, height) || width < 200 || width > 7680 || height < 150 ||
      height > 4320) {
    return "invalid --geometry '" + value + "' (want WxH, 200x150..7680x4320)";
  }
  options.width = width;
  options.height = height;
  return "";
}

// A file name for `option`, which must be there and not empty.
static std::string take_file(const std::string& argument, int& index, int argc, char** argv, const char* option,
                             std::string& path) {
  std::string value;
  // "--logging=" counts as a value for take_option_value, but an empty one, hence the second test.
  // An empty path must not get through, as it is also the default of the path fields.
  if (!take_option_value(argument, index, argc, argv, value) || value.empty()) {
    return std::string(option) + " needs a file";
  }
  path = value;
  return "";
}

static std::string take_logging(const std::string& argument, int& index, int argc, char** argv,
                                bool logging_supported, AppOptions& options) {
  if (!logging_supported) return "--logging not supported by this app";
  return take_file(argument, index, argc, argv, "--logging", options.logging_path);
}

static std::string take_interval(const std::string& argument, int& index, int argc, char** argv,
                                 bool logging_supported, AppOptions& options) {
  if (!logging_supported) {
    return "--interval not supported by this app (logging is N/A, see README)";
  }
  std::string value;
  if (!take_option_value(argument, index, argc, argv, value)) return "--interval needs seconds";
  char* end = nullptr;
  const double seconds = std::strtod(value.c_str(), &end);
  // A leftover character, as in "2.5s", means that the text was not entirely a number. Empty text
  // leaves `end` at the terminator with a result of 0, which the last test refuses; "inf" and
  // "nan" fail isfinite.
  if (*end != '\0' || !std::isfinite(seconds) || !(seconds > 0)) {
    return "invalid --interval '" + value + "' (must be a number > 0)";
  }
  options.interval = seconds;
  return "";
}

static std::string take_render_mode(const std::string& argument, int& index, int argc, char** argv,
                                    AppOptions& options) {
  std::string value;
  if (!take_option_value(argument, index, argc, argv, value) || value.empty()) {
    return "--render-mode needs immediate|dirty|retained";
  }
  // Checked here because render_mode_of would quietly turn a misspelt word into retained. The word
  // is only stored; settle_options applies it once the whole command line has been accepted.
  if (value != "immediate" && value != "dirty" && value != "retained" && value != "prerender") {
    return "invalid --render-mode '" + value + "' (want immediate|dirty|retained)";
  }
  options.render_mode_word = value;
  return "";
}

// After the loop: the theme variable, the render mode and the rounded look.
static int settle_options(AppOptions& options) {
  const char* theme_name = std::getenv("PANELKIT_THEME");
  // The variable counts only when no --theme was taken, and an empty one counts as unset. An
  // unknown name in it is a usage error, just as on the command line.
  if (!options.theme && theme_name && *theme_name) {
    const int outcome = choose_theme(theme_name, options);
    if (outcome != parse_continue) return outcome;
  }
  // When nothing was requested the setting is left untouched, so that the first render_mode() call
  // can still read the variable.
  if (const std::optional<RenderMode> mode = requested_render_mode(options)) set_render_mode(*mode);
  apply_theme_style(options.theme);
  return parse_continue;
}

// The parser

bool take_option_value(const std::string& argument, int& index, int argc, char** argv,
                       std::string& value) {
  // Splitting at the first "=" keeps later ones in the value: "--logging=a=b.csv" gives "a=b.csv".
  // With nothing after the "=" the result is true and an empty value, so callers that need text
  // must test for it.
  const std::size_t equals = argument.find('=');
  if (equals != std::string::npos) {
    value = argument.substr(equals + 1);
    return true;
  }
  if (index + 1 >= argc) return false;
  // The next argument is taken whatever it starts with, unlike in take_theme. Advancing the
  // caller's index keeps the parser loop from handling the value again as an argument of its own.
  value = argv[++index];
  return true;
}

// --theme=NAME or --theme NAME; with no name after it, the theme list is printed instead.
static int take_theme(const std::string& argument, int& index, int argc, char** argv, AppOptions& options) {
  std::string name;
  // The caller has matched the argument with is_option, so anything longer than "--theme" has "="
  // next and the substr below starts within the string or at its end.
  if (argument.size() > std::strlen("--theme")) {
    name = argument.substr(std::strlen("--theme="));
  } else if (index + 1 >= argc || starts_with(argv[index + 1], "--")) {
    print_theme_list(stdout);
    return parse_done;
  } else {
    name = argv[++index];
  }
  return choose_theme(name, options);
}

// Every option but --help, --version, --theme and --logic, and every plain argument: the error
// it makes, empty for none.
static std::string take_argument(const std::string& argument, int& index, int argc, char** argv,
                                 bool logging_supported, const std::vector<std::string>& app_options,
                                 AppOptions& options) {
  std::string error;
  // The common options are tried before the application's list, so an application cannot redefine
  // one of them. A branch whose value follows separately moves `index` on to it.
  if (is_option(argument, "--geometry")) {
    error = take_geometry(argument, index, argc, argv, options);
  } else if (argument == "--fullscreen") {
    options.fullscreen = true;
  } else if (is_option(argument, "--screenshot")) {
    error = take_file(argument, index, argc, argv, "--screenshot", options.screenshot_path);
  } else if (argument == "--verbose") {
    options.verbosity = 1;
  } else if (argument == "--quiet") {
    options.verbosity = -1;
  } else if (is_option(argument, "--logging")) {
    error = take_logging(argument, index, argc, argv, logging_supported, options);
  } else if (is_option(argument, "--interval")) {
    error = take_interval(argument, index, argc, argv, logging_supported, options);
  } else if (argument == "--prerender") {
    options.prerender = true;
  } else if (is_option(argument, "--render-mode")) {
    error = take_render_mode(argument, index, argc, argv, options);
  } else if (starts_with(argument, "--")) {
    // Accepted application options and plain arguments share app_args in command-line order. An
    // option's separate value therefore arrives as the plain argument after it, and a single-dash
    // word such as "-x" is passed on unchecked.
    if (!is_app_option(argument, app_options)) error = "unknown option " + argument;
    else options.app_args.push_back(argument);
  } else {
    options.app_args.push_back(argument);
  }
  return error;
}

int report_option_error(const std::string& message, const std::string& usage) {
  // The message may quote the user's own text, so it goes through %s and is never itself the
  // format. It carries no newline, whereas the usage text brings its own.
  std::fprintf(stderr, "error: %s\n%s", message.c_str(), usage.c_str());
  return parse_usage_error;
}

int parse_common_options(int argc, char** argv, const std::string& app_name,
                         const std::string& app_version, const std::string& app_help,
                         const std::vector<std::string>& app_options,
                         const std::vector<std::string>& log_fields, AppOptions& options) {
  const bool logging_supported = !log_fields.empty();
  // Arguments take effect from left to right and the first one that ends parsing decides: --help
  // after a bad option is not reached, while --help before it prints the usage and returns
  // parse_done.
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    // everything from "--logic" on belongs to the application, uninterpreted
    if (argument == "--logic") {
      // The copy includes "--logic" itself, and nothing after it is checked, not even --help.
      // Leaving by break rather than return still runs settle_options for the options that came
      // before.
      options.app_args.insert(options.app_args.end(), argv + index, argv + argc);
      break;
    }
    if (argument == "--help" || argument == "-h") {
      std::fputs(build_usage(app_name, app_help, log_fields).c_str(), stdout);
      return parse_done;
    }
    if (argument == "--version") {
      std::printf("%s %s\n", app_name.c_str(), app_version.c_str());
      return parse_done;
    }
    if (is_option(argument, "--theme")) {
      const int outcome = take_theme(argument, index, argc, argv, options);
      if (outcome != parse_continue) return outcome;
      continue;
    }
    const std::string error =
        take_argument(argument, index, argc, argv, logging_supported, app_options, options);
    if (!error.empty()) return report_option_error(error, build_usage(app_name, app_help, log_fields));
  }
  return settle_options(options);
}

// Usage text

std::string build_usage(const std::string& app_name, const std::string& app_help,
                        const std::vector<std::string>& log_fields) {
  std::string usage = "usage: " + app_name + " [common options] [app options]\n";
  if (!app_help.empty()) usage += app_help + "\n";
  usage +=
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
      "  --prerender            retained + warm caches on first frame\n";
  // An empty field list is the same test that makes parse_common_options refuse --logging and
  // --interval, so the help and the parser agree.
  if (log_fields.empty()) {
    usage +=
        "  --logging/--interval   not supported by this app: one-shot file/content\n"
        "operation, no sampled state (see README)\n";
    return usage;
  }
  usage += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
  // Each name brings its own leading comma after the three fixed columns: fields "cpu" and "mem"
  // give "timestamp,app,event,cpu,mem".
  for (const std::string& field : log_fields) usage += "," + field;
  usage += ")\n  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
  return usage;
}
