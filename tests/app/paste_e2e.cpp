// Copy and paste between the host entry and other X clients (xclip) with the real binary: text
// pasted from the CLIPBOARD and PRIMARY is watched after Refresh, and what the entry selects,
// copies and cuts is read by xclip. A paste that finds no owner, or an owner that never answers,
// changes nothing and stops nothing.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "support/hopmon.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

// The entry spans x 70..370 at y 545..579; Refresh is at (435, 562).
constexpr int entry_left = 72, entry_right = 368, entry_y = 562;

// The hosts of every complete round on standard output (the last round may still be printing).
std::vector<std::vector<std::string>> complete_rounds(const std::string& out) {
  std::vector<std::vector<std::string>> rounds;
  std::size_t at = out.find("HOST    ");
  while (at != std::string::npos) {
    const std::size_t next = out.find("HOST    ", at + 1);
    if (next == std::string::npos) break;
    std::vector<std::string> hosts;
    for (std::size_t line = out.find('\n', at) + 1; line < next; line = out.find('\n', line) + 1)
      hosts.push_back(out.substr(line, out.find(' ', line) - line));
    rounds.push_back(hosts);
    at = next;
  }
  return rounds;
}

// Clicks Refresh and waits until a complete round watched exactly `hosts`.
void expect_watched(HopmonRun& run, const std::vector<std::string>& hosts) {
  ASSERT_TRUE(click_at(run, 435, 562));
  EXPECT_TRUE(wait_until(std::chrono::seconds(15), [&] {
    const auto rounds = complete_rounds(read_file(run.child.out_path));
    return !rounds.empty() && rounds.back() == hosts;
  })) << read_file(run.child.out_path).substr(0, 2000);
}

// Drags over the whole entry, which selects its text and focuses it.
void select_entry_text(const HopmonRun& run) {
  const std::string w = std::to_string(run.window);
  ASSERT_TRUE(xdo({"mousemove", "--window", w, std::to_string(entry_left), std::to_string(entry_y), "mousedown",
                   "1", "mousemove", "--window", w, std::to_string(entry_right), std::to_string(entry_y),
                   "mouseup", "1"}));
}

// A key pressed through the server (not sent to the window), so that it carries a timestamp.
void press_key(const std::string& key) { ASSERT_TRUE(xdo({"key", key})); }

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// `selection` as xclip names it: "primary" or "clipboard".
Window selection_owner(Display* display, const std::string& selection) {
  std::string name = selection;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return XGetSelectionOwner(display, atom(display, name.c_str()));
}

// xclip holding `text` as the owner of `selection` until the test ends.
struct XclipOwner {
  Child child;
  XclipOwner(HopmonRun& run, const char* selection, const std::string& text) {
    const std::string file = run.dir + "/" + selection + ".txt";
    write_file(file, text);
    const Window before = selection_owner(run.display, selection);
    EXPECT_TRUE(spawn_child(child, {"xclip", "-quiet", "-selection", selection, "-i", file}, {}, run.dir));
    EXPECT_TRUE(wait_until(std::chrono::seconds(10), [&] {
      const Window owner = selection_owner(run.display, selection);
      return owner != None && owner != before;
    }));
  }
  ~XclipOwner() {
    if (child_running(child)) kill_child(child, SIGTERM);
    wait_child(child, std::chrono::seconds(5));
  }
};

// What xclip reads from `selection` as `target`; `status` is its exit status.
std::string xclip_out(const char* selection, const char* target, int* status = nullptr) {
  return run_capture({"timeout", "10", "xclip", "-o", "-selection", selection, "-t", target}, {}, status);
}

void start(HopmonRun& run) {
  ASSERT_TRUE(start_hopmon(run, {}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return report_count(run) >= 1; }));
}

TEST(Paste, ClipboardReplacesTheSelection) {
  struct Case {
    const char* key;
    const char* clipboard;
    std::vector<std::string> hosts;
  };
  const Case cases[] = {
      {"ctrl+v", "127.0.0.4\n127.0.0.5\n", {"127.0.0.4", "127.0.0.5"}},  // line breaks become blanks
      {"shift+Insert", "127.0.0.6\t127.0.0.7", {"127.0.0.6", "127.0.0.7"}},
  };
  HopmonRun run;
  start(run);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    XclipOwner owner(run, "clipboard", c.clipboard);
    select_entry_text(run);
    press_key(c.key);
    expect_watched(run, c.hosts);
  }
  EXPECT_EQ(close_hopmon(run), 0);
}

TEST(Paste, MiddleButtonPastesPrimaryWhereItIsPressed) {
  HopmonRun run;
  start(run);
  {
    XclipOwner owner(run, "primary", " 127.0.0.6");
    ASSERT_TRUE(click_at(run, entry_right, entry_y, 2));  // after the text
    // the paste arrives as an event: wait for it before the owner changes
    expect_watched(run, {"127.0.0.1", "127.0.0.6"});
  }
  {
    XclipOwner owner(run, "primary", "127.0.0.7 ");
    ASSERT_TRUE(click_at(run, entry_left, entry_y, 2));  // before it
    expect_watched(run, {"127.0.0.7", "127.0.0.1", "127.0.0.6"});
  }
  // its own selection, asked of itself: the middle click ends the selection, the copy stays
  select_entry_text(run);
  ASSERT_TRUE(click_at(run, entry_right, entry_y, 2));
  expect_watched(run, {"127.0.0.7", "127.0.0.1", "127.0.0.6127.0.0.7", "127.0.0.1", "127.0.0.6"});
  EXPECT_EQ(close_hopmon(run), 0);
}

TEST(Paste, SelectionCopyAndCutReachOtherClients) {
  HopmonRun run;
  start(run);
  select_entry_text(run);
  ASSERT_TRUE(wait_until(std::chrono::seconds(10),
                         [&] { return selection_owner(run.display, "primary") == run.window; }));
  EXPECT_EQ(xclip_out("primary", "UTF8_STRING"), "127.0.0.1");

  press_key("ctrl+c");
  ASSERT_TRUE(wait_until(std::chrono::seconds(10),
                         [&] { return selection_owner(run.display, "clipboard") == run.window; }));
  EXPECT_EQ(xclip_out("clipboard", "UTF8_STRING"), "127.0.0.1");
  EXPECT_EQ(xclip_out("clipboard", "STRING"), "127.0.0.1");
  EXPECT_EQ(xclip_out("clipboard", "TARGETS"), "TARGETS\nTIMESTAMP\nMULTIPLE\nUTF8_STRING\nSTRING\nTEXT\n");
  int status = 0;
  EXPECT_EQ(xclip_out("clipboard", "image/png", &status), "");  // a type the entry does not have
  EXPECT_NE(status, 0);

  // cut: the clipboard gets the text and the entry is left empty for what is typed next
  ASSERT_TRUE(xdo({"type", "--window", std::to_string(run.window), "127.0.0.2"}));
  select_entry_text(run);
  press_key("ctrl+x");
  ASSERT_TRUE(wait_until(std::chrono::seconds(10), [&] { return xclip_out("clipboard", "UTF8_STRING") == "127.0.0.2"; }));
  ASSERT_TRUE(xdo({"type", "--window", std::to_string(run.window), "127.0.0.8"}));
  expect_watched(run, {"127.0.0.8"});
  EXPECT_EQ(close_hopmon(run), 0);
}

// No owner at all, then an owner that never answers: the entry keeps its text and the rounds
// go on meanwhile.
TEST(Paste, UnansweredPasteChangesNothingAndBlocksNothing) {
  HopmonRun run;
  start(run);
  Display* display = run.display;
  XSetSelectionOwner(display, atom(display, "CLIPBOARD"), None, CurrentTime);
  XSetSelectionOwner(display, XA_PRIMARY, None, CurrentTime);
  XSync(display, False);
  ASSERT_TRUE(click_at(run, entry_right, entry_y));
  press_key("ctrl+v");
  ASSERT_TRUE(click_at(run, entry_right, entry_y, 2));

  // this connection owns both and reads none of the requests that come to it
  const Window silent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, atom(display, "CLIPBOARD"), silent, CurrentTime);
  XSetSelectionOwner(display, XA_PRIMARY, silent, CurrentTime);
  XSync(display, False);
  press_key("ctrl+v");
  ASSERT_TRUE(click_at(run, entry_right, entry_y, 2));
  const int reports = report_count(run);
  EXPECT_TRUE(wait_until(std::chrono::seconds(15), [&] { return report_count(run) >= reports + 2; }));
  expect_watched(run, {"127.0.0.1"});
  XDestroyWindow(display, silent);
  XSync(display, False);
  EXPECT_EQ(close_hopmon(run), 0);
}

}  // namespace
