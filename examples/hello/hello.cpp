// A first panelkit program: a label and a button that ends it, as do the close box and
// --quit-after=SECONDS. The suite's common options work: --theme=nord, --geometry=400x160.
#include <X11/Xlib.h>
#include <sys/select.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "draw/backbuffer.h"
#include "draw/colour.h"
#include "draw/frame_list.h"
#include "draw/render.h"
#include "shell/options.h"
#include "shell/theme.h"
#include "widgets/button.h"
#include "widgets/label.h"

// Shows a label and a button in one window and runs an event loop until the button, a close
// request or a deadline clears the way out. The window is tracked before it is mapped, so its
// first map and expose events find a record to update. Each event goes to the toolkit's notes
// first, then to the button or the exposure repair, and a whole frame is redrawn only when one of
// them asks for it.
int main(int argc, char** argv) {
  AppOptions options;
  const char* help = "app options:\n  --quit-after=SECONDS   end after that long";
  const int outcome = parse_common_options(argc, argv, "hello", "1.0", help, {"--quit-after="}, {}, options);
  if (outcome != parse_continue) return outcome == parse_done ? 0 : 2;
  int seconds = 0;
  // The last such option wins. The 13 skips the prefix's own characters, and text that is not a
  // number gives 0, which means no deadline.
  for (const std::string& argument : options.app_args)
    if (argument.rfind("--quit-after=", 0) == 0) seconds = std::atoi(argument.c_str() + 13);

  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  const int width = options.width ? options.width : 320;
  const int height = options.height ? options.height : 120;
  const Theme* theme = current_theme();  // --theme or PANELKIT_THEME
  const unsigned long background =
      theme ? alloc_rgb(display, screen, theme->background) : WhitePixel(display, screen);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                            BlackPixel(display, screen), background);
  // so the toolkit need not ask the server about the window
  track_window(display, window, width, height, background);
  XStoreName(display, window, "panelkit hello");
  XSelectInput(display, window, ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  Atom close_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // With this protocol set, a window manager's close box sends a ClientMessage instead of cutting
  // the connection.
  XSetWMProtocols(display, window, &close_atom, 1);
  XMapWindow(display, window);

  // styles "default" (theme colours) and "dark"; widgets use the active one
  StyleTable styles;
  styles.display = display;
  styles.window = window;
  styles.screen = screen;
  styles.gc = DefaultGC(display, screen);
  add_startup_styles(styles);

  Label label(display, screen, window, styles.gc, &styles, 20, 16, width - 40, 40);
  label.set_text("Hello from panelkit!");
  // At the default height of 120 the button spans y 64 to 100, which leaves 20 pixels below it.
  Button button(display, screen, window, styles.gc, &styles, 20, height - 56, 100, 36);
  button.base.text = "Quit";
  bool running = true;
  button.on_click = [&] {
    std::printf("hello: the button was pressed\n");
    running = false;
  };
  auto redraw = [&] {
    begin_frame(display, window);
    clear_composited_areas(display, window);
    label.draw();
    button.draw();
    send_frame(display, window);
    snapshot_frame(display, window);
  };

  const time_t deadline = time(nullptr) + seconds;
  while (running && (seconds == 0 || time(nullptr) < deadline)) {
    // XPending flushes; events that Xlib has read do not make the fd readable
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      note_window_event(event);
      note_back_buffer_event(event);
      const XExposeEvent& e = event.xexpose;
      // Both references view the same event union, so each is read only after the type check that
      // matches it.
      const XButtonEvent& b = event.xbutton;
      bool changed = false;  // consumed, or not repaired
      if (event.type == Expose) changed = !restore_exposed(display, window, e.x, e.y, e.width, e.height);
      if (event.type == ButtonPress) changed = button.handle_press(b.x, b.y, b.button);
      if (event.type == ButtonRelease) changed = button.handle_release(b.x, b.y, b.button);
      if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == close_atom)
        running = false;
      if (changed) redraw();
    }
    const int fd = ConnectionNumber(display);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    // Set afresh on each pass because select may change it. Waking after a second lets the loop
    // test the deadline even when no event comes.
    timeval timeout{1, 0};
    if (running) select(fd + 1, &readable, nullptr, nullptr, &timeout);
  }
  XCloseDisplay(display);
  return 0;
}
