// Keyboard mapping of the test server, changed before the program under test reads it.
#pragma once
#include <X11/Xlib.h>

// Makes sure a key of the server produces `keysym`, binding it to a key without symbols when
// no key does yet. Clients read the mapping once, so call it before starting them.
bool ensure_keysym_mapped(Display* display, KeySym keysym);
