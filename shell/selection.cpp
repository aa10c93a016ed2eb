// PRIMARY and CLIPBOARD for text, owner and requestor side. Nothing here waits for another
// client: a request is answered at once from the copy kept when the selection was made, and a
// paste is a conversion whose answer the event loop hands back as a SelectionNotify.
#include "shell/selection.h"

#include <X11/Xatom.h>

#include <cstdint>

#include "shell/xerror.h"

const char* const selection_atom_names[selection_atom_count] = {
    "CLIPBOARD", "TARGETS", "TIMESTAMP", "MULTIPLE", "ATOM_PAIR", "UTF8_STRING", "TEXT", "PANELKIT_SELECTION"};

namespace {

// The kind of a selection atom, or -1 for one this module does not serve.
int kind_of(const Selections& s, Atom selection) {
  if (selection == XA_PRIMARY) return selection_primary;
  if (selection == s.atoms[atom_clipboard]) return selection_clipboard;
  return -1;
}

Atom selection_atom(const Selections& s, SelectionKind kind) {
  return kind == selection_primary ? XA_PRIMARY : s.atoms[atom_clipboard];
}

// X timestamps are 32-bit milliseconds that wrap; CurrentTime on either side matches anything.
bool not_before(Time t, Time since) {
  if (t == CurrentTime || since == CurrentTime) return true;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(t) - static_cast<std::uint32_t>(since)) >= 0;
}

// What fits in one ChangeProperty request; a longer text would need an INCR transfer.
std::size_t property_room(Display* display) {
  long units = XExtendedMaxRequestSize(display);
  if (units == 0) units = XMaxRequestSize(display);
  return static_cast<std::size_t>(units) * 4 - 64;
}

// Writes the owned text (or what describes it) as `target` into the requestor's property;
// false for a target this owner does not have.
bool convert(const Selections& s, int kind, Window requestor, Atom target, Atom property) {
  Display* display = s.display;
  const Atom* a = s.atoms;
  if (target == a[atom_targets]) {
    const Atom targets[] = {a[atom_targets], a[atom_timestamp], a[atom_multiple],
                            a[atom_utf8_string], XA_STRING, a[atom_text]};
    XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), sizeof targets / sizeof targets[0]);
    return true;
  }
  if (target == a[atom_timestamp]) {
    const long since = static_cast<long>(s.owned_since[kind]);
    XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&since), 1);
    return true;
  }
  // the text is ASCII, so it is the same bytes as UTF-8, as Latin-1 and as TEXT
  Atom type = None;
  if (target == a[atom_utf8_string]) type = a[atom_utf8_string];
  else if (target == XA_STRING || target == a[atom_text]) type = XA_STRING;
  const std::string& text = s.owned_text[kind];
  if (type == None || text.size() > property_room(display)) return false;
  XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  return true;
}

// MULTIPLE: the requestor's property lists (target, property) pairs; each is converted, and a
// pair that cannot be has its property replaced by None.
bool convert_multiple(const Selections& s, int kind, Window requestor, Atom property) {
  Display* display = s.display;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, requestor, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success)
    return false;
  const bool pairs_ok = data && format == 32 && count >= 2;
  if (pairs_ok) {
    // Xlib hands 32-bit items over as longs
    Atom* pairs = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i + 1 < count; i += 2)
      if (pairs[i] == s.atoms[atom_multiple] || pairs[i + 1] == None ||
          !convert(s, kind, requestor, pairs[i], pairs[i + 1]))
        pairs[i + 1] = None;
    XChangeProperty(display, requestor, property, s.atoms[atom_atom_pair], 32, PropModeReplace, data,
                    static_cast<int>(count - count % 2));
  }
  if (data) XFree(data);
  return pairs_ok;
}

// Answers with the property written, or None for a refusal. The requestor's window may be gone
// (or never have existed, in a request sent by a stray client): its errors are trapped.
void answer_request(const Selections& s, const XSelectionRequestEvent& request) {
  XEvent reply{};
  XSelectionEvent& notify = reply.xselection;
  notify.type = SelectionNotify;
  notify.display = request.display;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.time = request.time;
  notify.property = None;

  Display* display = s.display;
  XLockDisplay(display);
  begin_x_error_trap(display);
  const int kind = kind_of(s, request.selection);
  if (kind >= 0 && s.owned[kind] && not_before(request.time, s.owned_since[kind])) {
    // a client of the old conventions names no property: the target's name is used
    const Atom property = request.property != None ? request.property : request.target;
    const bool done = request.target == s.atoms[atom_multiple]
                          ? request.property != None && convert_multiple(s, kind, request.requestor, property)
                          : convert(s, kind, request.requestor, request.target, property);
    if (done) notify.property = property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  // the property and the event are not round trips: wait for their errors here
  XSync(display, False);
  end_x_error_trap(display);
  XUnlockDisplay(display);
}

// Reads and deletes the pasted text; false when it is not text this reader takes (another
// type, an INCR transfer, nothing there).
bool read_pasted(Selections& s, Atom property, std::string& text) {
  Display* display = s.display;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, s.window, property, 0, selection_read_max / 4, False,
                                        AnyPropertyType, &type, &format, &count, &after, &data);
  // deleted whatever it held: a text longer than the read is cut, as it would be by the field
  XDeleteProperty(display, s.window, property);
  const bool is_text = status == Success && data && format == 8 &&
                       (type == s.atoms[atom_utf8_string] || type == XA_STRING);
  if (is_text) text.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return is_text;
}

SelectionOutcome take_notify(Selections& s, const XSelectionEvent& notify, std::string& text) {
  // only the answer to a conversion asked for, in the property it was asked into
  if (notify.requestor != s.window || s.pending == 0 || kind_of(s, notify.selection) < 0)
    return selection_handled;
  if (notify.property == None) {
    // an owner without UTF8_STRING may still have Latin-1; none at all ends the paste
    if (notify.target == s.atoms[atom_utf8_string]) {
      XConvertSelection(s.display, notify.selection, XA_STRING, s.atoms[atom_paste_property], s.window,
                        notify.time);
      return selection_handled;
    }
    --s.pending;
    return selection_handled;
  }
  if (notify.property != s.atoms[atom_paste_property]) return selection_handled;
  --s.pending;
  return read_pasted(s, notify.property, text) ? selection_text_arrived : selection_handled;
}

}  // namespace

void start_selections(Selections& s, Display* display, Window window, const Atom* atoms) {
  s.display = display;
  s.window = window;
  for (int i = 0; i < selection_atom_count; ++i) s.atoms[i] = atoms[i];
}

// No XGetSelectionOwner read-back: with the time of a fresh user event the server does not
// refuse the change, and the check would cost a round trip.
void own_selection(Selections& s, SelectionKind kind, const std::string& text, Time time) {
  s.owned[kind] = true;
  s.owned_since[kind] = time;
  s.owned_text[kind] = text;
  XSetSelectionOwner(s.display, selection_atom(s, kind), s.window, time);
}

void request_selection(Selections& s, SelectionKind kind, Time time) {
  XConvertSelection(s.display, selection_atom(s, kind), s.atoms[atom_utf8_string], s.atoms[atom_paste_property],
                    s.window, time);
  ++s.pending;
}

SelectionOutcome handle_selection_event(Selections& s, const XEvent& event, std::string& text) {
  switch (event.type) {
    case SelectionRequest:
      if (event.xselectionrequest.owner == s.window) answer_request(s, event.xselectionrequest);
      return selection_handled;
    case SelectionClear: {
      const int kind = kind_of(s, event.xselectionclear.selection);
      // a clear older than this ownership belongs to one given up already
      if (event.xselectionclear.window == s.window && kind >= 0 &&
          not_before(event.xselectionclear.time, s.owned_since[kind])) {
        s.owned[kind] = false;
        s.owned_text[kind].clear();
      }
      return selection_handled;
    }
    case SelectionNotify:
      return take_notify(s, event.xselection, text);
    default:
      return selection_other_event;
  }
}
