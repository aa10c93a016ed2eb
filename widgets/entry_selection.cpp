// The entry's keys and clicks for the selections, on top of its own editing: each takes the
// event's timestamp for the selection request, as the ICCCM asks, never CurrentTime.
#include "widgets/entry_selection.h"

#include <string>

bool entry_selection_key(TextEntry& entry, Selections& s, const XKeyEvent& key, KeySym keysym,
                         const char* chars) {
  const ClipboardKey action = clipboard_key(keysym, key.state);
  if (action == clipboard_none || !entry.base.focused || !entry.base.enabled)
    return entry.handle_key(keysym, chars);
  const std::string selected = entry.selected_text();
  switch (action) {
    case clipboard_copy:
      if (selected.empty()) return false;
      own_selection(s, selection_clipboard, selected, key.time);
      return true;
    case clipboard_cut:
      if (!entry.cut_selection()) return false;
      own_selection(s, selection_clipboard, selected, key.time);
      return true;
    default:
      if (!entry.editable) return false;
      request_selection(s, selection_clipboard, key.time);
      return true;
  }
}

bool entry_selection_press(TextEntry& entry, Selections& s, const XButtonEvent& press) {
  if (!entry.handle_press(press.x, press.y, static_cast<int>(press.button))) return false;
  if (press.button == Button2) request_selection(s, selection_primary, press.time);
  return true;
}

bool entry_selection_release(TextEntry& entry, Selections& s, const XButtonEvent& release) {
  if (!entry.handle_release(release.x, release.y, static_cast<int>(release.button))) return false;
  const std::string selected = entry.selected_text();
  if (!selected.empty()) own_selection(s, selection_primary, selected, release.time);
  return true;
}
