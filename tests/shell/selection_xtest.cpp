// The selections on a real server, between two connections: `app` with its Selections, and
// `other`, a client that asks for them or owns them. The owner's answers follow the ICCCM; a
// paste reads only the answer to its own request, falls back from UTF8_STRING to STRING and
// takes text only.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/selection.h"
#include "support/process.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

class SelectionTest : public testing::Test {
 protected:
  void SetUp() override {
    shared_xvfb();
    app = open_test_display();
    other = open_test_display();
    ASSERT_TRUE(app && other);
    app_window = XCreateSimpleWindow(app, DefaultRootWindow(app), 0, 0, 10, 10, 0, 0, 0);
    other_window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(app, app_window, PropertyChangeMask);
    Atom atoms[selection_atom_count];
    XInternAtoms(app, const_cast<char**>(selection_atom_names), selection_atom_count, False, atoms);
    start_selections(s, app, app_window, atoms);
    XSync(app, False);
  }
  void TearDown() override {
    if (other) XCloseDisplay(other);
    if (app) XCloseDisplay(app);
  }

  Atom atom(const char* name) { return XInternAtom(other, name, False); }

  // A timestamp of the server's, from a property change on the app's window.
  Time server_time() {
    XChangeProperty(app, app_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("t"), 1);
    XEvent event;
    XWindowEvent(app, app_window, PropertyChangeMask, &event);
    return event.xproperty.time;
  }

  // Handles the app's events until it has handled a selection event (or 5 s passed), and
  // returns what that gave; the text arrives in `text`.
  SelectionOutcome app_handles_one(std::string& text) {
    SelectionOutcome outcome = selection_other_event;
    wait_until(std::chrono::seconds(5), [&] {
      while (XPending(app)) {
        XEvent event;
        XNextEvent(app, &event);
        outcome = handle_selection_event(s, event, text);
        if (outcome != selection_other_event) return true;
      }
      return false;
    });
    XFlush(app);  // what it sent in answer, as the event loop's next XPending would
    return outcome;
  }

  // Handles the answers to the app's paste until none is pending; what the last one gave.
  SelectionOutcome app_finishes_paste(std::string& text) {
    SelectionOutcome outcome = selection_other_event;
    for (int i = 0; i < 4 && s.pending > 0; ++i) outcome = app_handles_one(text);
    EXPECT_EQ(s.pending, 0);
    return outcome;
  }

  // `other` asks for `target` into `property` and reads the answer: false when refused.
  bool ask(Atom selection, Atom target, Atom property, Time time, std::string& bytes, Atom* type = nullptr,
           Atom answer_property = None) {
    XConvertSelection(other, selection, target, property, other_window, time);
    XFlush(other);
    std::string unused;
    EXPECT_EQ(app_handles_one(unused), selection_handled);
    XEvent event{};
    EXPECT_TRUE(wait_until(std::chrono::seconds(5),
                           [&] { return XCheckTypedWindowEvent(other, other_window, SelectionNotify, &event); }));
    const XSelectionEvent& notify = event.xselection;
    EXPECT_EQ(notify.target, target);
    if (notify.property == None) return false;
    EXPECT_EQ(notify.property, answer_property != None ? answer_property : property);
    Atom got = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(other, other_window, notify.property, 0, 1 << 20, True, AnyPropertyType, &got, &format,
                       &count, &after, &data);
    const std::size_t unit = format == 32 ? sizeof(long) : format / 8;
    bytes.assign(reinterpret_cast<const char*>(data), count * unit);
    if (data) XFree(data);
    if (type) *type = got;
    return true;
  }

  // `other` owns `selection` and answers the next request with `bytes` as `type`, or refuses
  // a request for a target other than `type`.
  void own(SelectionKind kind, const std::string& text, Time time) {
    own_selection(s, kind, text, time);
    XSync(app, False);
  }

  void answer_as_owner(Atom type, const std::string& bytes) {
    XEvent event{};
    ASSERT_TRUE(wait_until(std::chrono::seconds(5),
                           [&] { return XCheckTypedEvent(other, SelectionRequest, &event); }));
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    if (request.target == type || type == atom("INCR")) {
      XChangeProperty(other, request.requestor, request.property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
      reply.xselection.property = request.property;
    }
    XSendEvent(other, request.requestor, False, NoEventMask, &reply);
    XFlush(other);
  }

  Display* app = nullptr;
  Display* other = nullptr;
  Window app_window = 0, other_window = 0;
  Selections s;
};

TEST_F(SelectionTest, OwnerAnswersItsTargetsAndRefusesOthers) {
  const Time since = server_time();
  own(selection_primary, "127.0.0.1 ::1", since);
  const Atom property = atom("PROP");
  std::string bytes;
  Atom type = None;

  ASSERT_TRUE(ask(XA_PRIMARY, atom("TARGETS"), property, since, bytes, &type));
  EXPECT_EQ(type, XA_ATOM);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < bytes.size() / sizeof(Atom); ++i) {
    char* name = XGetAtomName(other, reinterpret_cast<const Atom*>(bytes.data())[i]);
    names.push_back(name);
    XFree(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "STRING", "TEXT"}));

  struct Case { const char* target; const char* want_type; };
  const Case texts[] = {{"UTF8_STRING", "UTF8_STRING"}, {"STRING", "STRING"}, {"TEXT", "STRING"}};
  for (const Case& c : texts) {
    SCOPED_TRACE(c.target);
    ASSERT_TRUE(ask(XA_PRIMARY, atom(c.target), property, since, bytes, &type));
    EXPECT_EQ(bytes, "127.0.0.1 ::1");
    EXPECT_EQ(type, atom(c.want_type));
  }

  ASSERT_TRUE(ask(XA_PRIMARY, atom("TIMESTAMP"), property, CurrentTime, bytes, &type));
  EXPECT_EQ(type, XA_INTEGER);
  EXPECT_EQ(static_cast<Time>(*reinterpret_cast<const long*>(bytes.data())), since);

  // a client of the old conventions names no property: the answer goes into the target's name
  ASSERT_TRUE(ask(XA_PRIMARY, atom("STRING"), None, since, bytes, nullptr, XA_STRING));
  EXPECT_EQ(bytes, "127.0.0.1 ::1");

  EXPECT_FALSE(ask(XA_PRIMARY, atom("image/png"), property, since, bytes));   // a type it does not have
  EXPECT_FALSE(ask(XA_PRIMARY, atom("STRING"), property, since - 1, bytes));  // from before the selection
}

TEST_F(SelectionTest, MultipleConvertsEachPairAndMarksTheRefused) {
  own(selection_clipboard, "abc", CurrentTime);
  const Atom pairs[] = {atom("UTF8_STRING"), atom("P1"), atom("image/png"), atom("P2")};
  const Atom list = atom("LIST");
  XChangeProperty(other, other_window, list, atom("ATOM_PAIR"), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(pairs), 4);
  std::string bytes;
  ASSERT_TRUE(ask(atom("CLIPBOARD"), atom("MULTIPLE"), list, CurrentTime, bytes));
  ASSERT_EQ(bytes.size(), 4 * sizeof(Atom));
  const Atom* answered = reinterpret_cast<const Atom*>(bytes.data());
  EXPECT_EQ(answered[1], atom("P1"));
  EXPECT_EQ(answered[3], static_cast<Atom>(None));
  unsigned char* data = nullptr;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  XGetWindowProperty(other, other_window, atom("P1"), 0, 100, True, AnyPropertyType, &type, &format, &count,
                     &after, &data);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), count), "abc");
  if (data) XFree(data);
}

// A request naming a window that does not exist (any client can send one) is answered into
// nothing, and the owner goes on answering; a SelectionClear ends the ownership.
TEST_F(SelectionTest, BogusRequestorAndClear) {
  own(selection_clipboard, "abc", CurrentTime);
  XEvent bogus{};
  bogus.xselectionrequest.type = SelectionRequest;
  bogus.xselectionrequest.owner = app_window;
  bogus.xselectionrequest.requestor = other_window + 4096;  // no such window
  bogus.xselectionrequest.selection = atom("CLIPBOARD");
  bogus.xselectionrequest.target = atom("UTF8_STRING");
  bogus.xselectionrequest.property = atom("PROP");
  std::string text;
  EXPECT_EQ(handle_selection_event(s, bogus, text), selection_handled);
  std::string bytes;
  ASSERT_TRUE(ask(atom("CLIPBOARD"), atom("UTF8_STRING"), atom("PROP"), CurrentTime, bytes));
  EXPECT_EQ(bytes, "abc");

  XSetSelectionOwner(other, atom("CLIPBOARD"), other_window, CurrentTime);
  XSync(other, False);
  EXPECT_EQ(app_handles_one(text), selection_handled);
  EXPECT_FALSE(s.owned[selection_clipboard]);
  EXPECT_EQ(s.owned_text[selection_clipboard], "");
}

TEST_F(SelectionTest, PasteTakesTextOnly) {
  struct Case {
    const char* name;
    const char* type;  // what the owner has; it refuses other targets
    std::string bytes;
    bool text_arrives;
    std::string want;
  };
  const std::string huge(selection_read_max + 100, 'h');
  const Case cases[] = {
      {"UTF-8", "UTF8_STRING", "127.0.0.2\n", true, "127.0.0.2\n"},
      {"Latin-1 after UTF-8 is refused", "STRING", "127.0.0.3", true, "127.0.0.3"},
      {"longer than a paste reads: cut", "UTF8_STRING", huge, true, huge.substr(0, selection_read_max)},
      {"an INCR transfer is not taken", "INCR", std::string(4, '\0'), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XSetSelectionOwner(other, atom("CLIPBOARD"), other_window, CurrentTime);
    XSync(other, False);
    request_selection(s, selection_clipboard, CurrentTime);
    XFlush(app);
    std::string text;
    answer_as_owner(atom(c.type), c.bytes);
    if (std::string(c.type) == "STRING") {
      // refused as UTF8_STRING: the app asks again
      EXPECT_EQ(app_handles_one(text), selection_handled);
      answer_as_owner(atom(c.type), c.bytes);
    }
    EXPECT_EQ(app_finishes_paste(text), c.text_arrives ? selection_text_arrived : selection_handled);
    EXPECT_EQ(text, c.want);
    // the property is gone, whatever it held
    EXPECT_FALSE(has_property(app, app_window, "PANELKIT_SELECTION"));
  }
}

// With no owner the paste ends with no text; an answer nobody asked for is not read.
TEST_F(SelectionTest, NoOwnerAndStrayAnswers) {
  XSetSelectionOwner(other, XA_PRIMARY, None, CurrentTime);
  XSync(other, False);
  request_selection(s, selection_primary, CurrentTime);
  XFlush(app);
  std::string text;
  EXPECT_EQ(app_finishes_paste(text), selection_handled);
  EXPECT_EQ(text, "");

  const Atom property = atom("PANELKIT_SELECTION");
  XChangeProperty(other, app_window, property, atom("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("evil"), 4);
  XEvent stray{};
  stray.xselection.type = SelectionNotify;
  stray.xselection.requestor = app_window;
  stray.xselection.selection = XA_PRIMARY;
  stray.xselection.target = atom("UTF8_STRING");
  stray.xselection.property = property;
  XSendEvent(other, app_window, False, NoEventMask, &stray);
  XSync(other, False);
  EXPECT_EQ(app_handles_one(text), selection_handled);
  EXPECT_EQ(text, "");
}

}  // namespace
