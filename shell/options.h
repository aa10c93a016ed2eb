// The suite's common command line: options, usage text and the render-mode setting.
#pragma once
#include <string>
#include <vector>

struct Theme;

enum class RenderMode { immediate = 0, dirty = 1, retained = 2 };

// The process-wide render mode; its first read takes PANELKIT_RENDER_MODE, once.
RenderMode render_mode();
void set_render_mode(RenderMode mode);  // wins over the variable, read or not
void reset_render_mode();  // forget the setting so the next use reads the variable again (tests)

struct AppOptions {
  const Theme* theme = nullptr;
  int width = 0;
  int height = 0;
  bool fullscreen = false;
  std::string screenshot_path;
  int verbosity = 0;
  std::string logging_path;
  double interval = 5.0;
  std::string render_mode_word;
  bool prerender = false;
  std::vector<std::string> app_args;
};

// Outcomes of parse_common_options
enum ParseOutcome { parse_continue = 0, parse_done = 1, parse_usage_error = 2 };

int parse_common_options(int argc, char** argv, const std::string& app_name,
                         const std::string& app_version, const std::string& app_help,
                         const std::vector<std::string>& app_options,
                         const std::vector<std::string>& log_fields, AppOptions& options);

std::string build_usage(const std::string& app_name, const std::string& app_help,
                        const std::vector<std::string>& log_fields);
// Writes "error: <message>\n<usage>" to standard error; returns parse_usage_error.
int report_option_error(const std::string& message, const std::string& usage);
// The value after "=" in `argument`, else argv[index + 1] (index advances); false when none.
bool take_option_value(const std::string& argument, int& index, int argc, char** argv, std::string& value);
