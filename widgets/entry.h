// Single-line text entry: caret and anchor (the selection lies between them), horizontal
// scrolling in pixels, input filters, password mode and optional callbacks.
// Positions count bytes of `text`.
#pragma once
#include <functional>
#include <string>

#include "shell/rgb.h"
#include "widgets/widget.h"

struct TextEntry {
  Widget base;
  std::string placeholder = "Type here...";  // shown while text is empty
  int caret = 0;
  int anchor = 0;    // no selection when equal to caret
  int scroll_x = 0;  // pixels scrolled out on the left
  int max_length = 0;  // 0: no limit
  unsigned char editable = 1;
  unsigned char password = 0;
  unsigned char reveal = 0;  // with password: show the real characters
  int align = 0;             // 0 left, 1 centred, other positive right
  int case_mode = 0;         // 1 upper, 2 lower
  unsigned char digits_only = 0;
  unsigned char hide_selection_unfocused = 0;
  unsigned char select_all_on_click = 0;
  unsigned char drag_selecting = 0;
  Rgb base_rgb{255, 255, 255};
  Rgb disabled_base_rgb{235, 235, 235};
  Rgb focus_rgb{60, 120, 200};
  Rgb selection_rgb{180, 205, 245};
  Rgb placeholder_rgb{150, 150, 150};
  Rgb disabled_text_rgb{140, 140, 140};
  Rgb caret_rgb{20, 20, 20};
  std::function<void()> on_change;    // after each edit made by a key
  std::function<void()> on_activate;  // Return and keypad Enter

  // Construction
  TextEntry(Display* display, int screen, Window drawable, GC gc, StyleTable* styles, int x, int y, int width,
            int height);

  // Geometry (no X)
  int prefix_width(int n) const;  // width of the first n bytes
  int text_origin_x() const;      // window x of byte 0 when not scrolled
  void scroll_to_caret();
  int caret_index_at(int x) const;  // nearest caret position to window x

  // Editing
  void set_text(const std::string& s);  // through the filters; on_change is not run
  void delete_selection();
  // The bytes between caret and anchor, to copy; none from a masked password entry.
  std::string selected_text() const;
  // Text from another program at the caret, replacing the selection, through the typing rules,
  // with line breaks and tabs as blanks; on_change runs once. False when edits are not taken.
  bool paste(const std::string& s);
  // Removes the selection as an edit (on_change); false without one or when not editable.
  bool cut_selection();

  // Input: true when consumed
  bool handle_key(unsigned long keysym, const char* chars);  // chars: NUL-terminated, or null
  bool handle_press(int x, int y, int button);  // button 2: the caret to a paste's place
  bool handle_motion(int x, int y);
  bool handle_release(int x, int y, int button);

  // Drawing
  void draw() const;
};

// The inner padding: 8, or the rounded look's inset of its base size.
int entry_padding();

// The keys of copy and paste: Ctrl+C, Ctrl+X, Ctrl+V, and Shift+Insert for paste; `modifiers`
// is the key event's state.
enum ClipboardKey { clipboard_none = 0, clipboard_copy, clipboard_cut, clipboard_paste };
ClipboardKey clipboard_key(unsigned long keysym, unsigned int modifiers);
