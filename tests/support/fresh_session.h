// The process state that a fresh hopmon starts with, for the windows that tests and benchmarks
// open in-process: the look of one theme (empty: none) and an empty session that asks for it.
#pragma once
#include <string>

#include "app/startup.h"
#include "draw/backbuffer.h"
#include "shell/theme.h"

inline void fresh_session_in_look(const std::string& theme) {
  const Theme* row = theme.empty() ? nullptr : find_theme(theme);
  reset_rounded_look();
  set_current_theme(row);
  apply_theme_style(row);
  session() = Session{};
  session().options.theme = row;
  reset_back_buffer();
}
