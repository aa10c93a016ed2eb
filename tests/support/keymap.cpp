/*
 * Gives a keysym a key by filling an unused keycode in the server's keyboard mapping.
 */
#include "support/keymap.h"

bool ensure_keysym_mapped(Display* display, KeySym keysym) {
  if (XKeysymToKeycode(display, keysym) != 0) return true;
  int min_code = 0, max_code = 0;
  XDisplayKeycodes(display, &min_code, &max_code);
  int per_code = 0;
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
  if (!map) return false;
  int spare = 0;
  // Only a keycode whose columns are all NoSymbol is taken, so existing keys keep their symbols; 0
  // means none was found, since X keycodes start at 8.
  for (int code = max_code; code >= min_code && !spare; --code) {
    bool empty = true;
    for (int i = 0; i < per_code; ++i) empty = empty && map[(code - min_code) * per_code + i] == NoSymbol;
    if (empty) spare = code;
  }
  XFree(map);
  if (!spare) return false;
  KeySym one = keysym;
  XChangeKeyboardMapping(display, spare, 1, &one, 1);
  XSync(display, False);
  return true;
}
