// A text entry's copy and paste through the X selections: Ctrl+C and Ctrl+X put the selection
// on the CLIPBOARD, Ctrl+V and Shift+Insert ask for the CLIPBOARD, the middle button asks for
// PRIMARY at the place pressed, and a dragged selection becomes PRIMARY when the drag ends.
// The text asked for arrives later (handle_selection_event) and goes in through paste.
#pragma once
#include <X11/Xlib.h>

#include "shell/selection.h"
#include "widgets/entry.h"

// Input, offered where the entry's own handle_key, handle_press and handle_release would be;
// each falls back to them, and returns true when consumed.
bool entry_selection_key(TextEntry& entry, Selections& s, const XKeyEvent& key, KeySym keysym,
                         const char* chars);
bool entry_selection_press(TextEntry& entry, Selections& s, const XButtonEvent& press);
bool entry_selection_release(TextEntry& entry, Selections& s, const XButtonEvent& release);
