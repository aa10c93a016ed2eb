// Text selections shared with other X clients (PRIMARY and CLIPBOARD), as the ICCCM describes:
// owning one with a copy of its text and answering the requests of others, and asking the
// owner for its text without waiting, so that the text arrives later as an event.
#pragma once
#include <X11/Xlib.h>
#include <string>

enum SelectionKind { selection_primary = 0, selection_clipboard = 1, selection_kind_count };

// A paste reads at most this many bytes; no text field here holds anything near it.
constexpr long selection_read_max = 65536;

// The atoms the selections need, interned by the caller together with its own, in one round trip.
enum SelectionAtom {
  atom_clipboard, atom_targets, atom_timestamp, atom_multiple, atom_atom_pair, atom_utf8_string, atom_text,
  atom_paste_property, selection_atom_count
};
extern const char* const selection_atom_names[selection_atom_count];

struct Selections {
  Display* display = nullptr;
  Window window = 0;  // owns the selections and receives the pasted text
  Atom atoms[selection_atom_count] = {};
  bool owned[selection_kind_count] = {};
  Time owned_since[selection_kind_count] = {};
  std::string owned_text[selection_kind_count];
  int pending = 0;  // conversions asked for and not answered yet
};

// Setup: `atoms` in the order of selection_atom_names.
void start_selections(Selections& s, Display* display, Window window, const Atom* atoms);

// Owning: `time` is the timestamp of the event that made the selection, not CurrentTime.
void own_selection(Selections& s, SelectionKind kind, const std::string& text, Time time);

// Asking the owner for its text: UTF8_STRING first, STRING if that is refused.
void request_selection(Selections& s, SelectionKind kind, Time time);

// Events: SelectionRequest (answered), SelectionClear (ownership dropped) and SelectionNotify
// (the text read and its property deleted). A paste that is refused or finds no owner gives
// no text.
enum SelectionOutcome { selection_other_event = 0, selection_handled = 1, selection_text_arrived = 2 };
SelectionOutcome handle_selection_event(Selections& s, const XEvent& event, std::string& text);
