// The pixmaps of composited placements and the server's answers about them. The errors about
// our pixmaps are kept by the pixmap watch (shell/xerror.h) until the main thread takes them at
// the start of a frame.
#include "draw/stored_shapes.h"

#include <algorithm>
#include <cstdint>

#include "draw/pixel_io.h"
#include "shell/display_close.h"
#include "shell/xerror.h"

namespace {

// The pixmaps made lately: those alive and those freed while an error about them may still be
// on its way.
PixmapWatch watch;

struct Store {
  std::vector<StoredShape> records;  // reserved whole, so that records stay where they are
  std::size_t bytes = 0, most_bytes = 0, copies = 0;
  std::uint64_t clock = 0;
  std::uint64_t frame_start = UINT64_MAX;  // records drawn since are in use, until the frame is sent
  bool oversize = false;
  std::size_t cap = stored_limit_bytes;  // lowered to what the server took when it refused more
  bool lowered = false;  // by a refusal, frames_since_lowered frames ago
  int frames_since_lowered = 0;
};

Store store;

void learn_refusal(const WatchedPixmap& w) {
  for (StoredShape& s : store.records)
    if (s.display == w.display && s.pixmap == w.pixmap && !s.refused) {
      s.refused = true;
      s.state = StoredState::empty;
      store.bytes -= s.bytes;
      store.cap = std::min(store.cap, store.bytes);
      store.lowered = true;
      store.frames_since_lowered = 0;
    }
}

// The pixmaps the server refused (or that are gone): their placements are uploaded from now
// on, and no more is asked of the server than it held then. A refused pixmap never becomes
// ready, since the capture into it fails too, so learning of it at the next frame is soon enough.
void learn_refusals() { take_refused_pixmaps(watch, learn_refusal); }

void release(StoredShape& s) {
  // freeing a refused pixmap would only raise another error
  if (s.pixmap && !s.refused) {
    XFreePixmap(s.display, s.pixmap);
    store.bytes -= s.bytes;
  }
  s = StoredShape{};
}

// The budget back to the full limit, and the refused placements free to be stored again.
void forgive_refusals() {
  for (StoredShape& s : store.records)
    if (s.refused) release(s);
  store.cap = stored_limit_bytes;
  store.lowered = false;
}

void forget_closed(Display* display) {
  // the connection still takes requests inside XCloseDisplay
  forget_stored_shapes(display, 0);
}

bool same_placement(const StoredShape& s, Display* display, Drawable window, const ShapeKey& key, int dx, int dy,
                    const PixelRect& clip) {
  return s.display == display && s.window == window && s.dx == dx && s.dy == dy && s.clip == clip && s.key == key;
}

// The record to reuse: a free one, else the least recently drawn that waits for nothing.
StoredShape* free_record() {
  if (store.records.capacity() < stored_limit_count) store.records.reserve(stored_limit_count);
  for (StoredShape& s : store.records)
    if (!s.display) return &s;
  if (store.records.size() < stored_limit_count) {
    store.records.emplace_back();
    return &store.records.back();
  }
  StoredShape* oldest = nullptr;
  for (StoredShape& s : store.records)
    if (s.state != StoredState::pending && s.used <= store.frame_start && (!oldest || s.used < oldest->used))
      oldest = &s;
  if (oldest) release(*oldest);
  return oldest;
}

// Room for `bytes` more in the server: the least recently drawn pixmaps are freed for it.
bool make_room(std::size_t bytes, const StoredShape& keep) {
  while (store.bytes + bytes > store.cap) {
    StoredShape* oldest = nullptr;
    for (StoredShape& s : store.records)
      if (&s != &keep && s.pixmap && !s.refused && s.state != StoredState::pending &&
          s.used <= store.frame_start && (!oldest || s.used < oldest->used))
        oldest = &s;
    if (!oldest) return false;
    release(*oldest);
  }
  return true;
}

bool intersects(const PixelRect& a, const PixelRect& b) { return !intersect(a, b).empty(); }

// The pixmap that a NoExpose or GraphicsExpose answers for; 0 for any other event.
Drawable answered(const XEvent& event) {
  if (event.type == NoExpose) return event.xnoexpose.drawable;
  if (event.type == GraphicsExpose) return event.xgraphicsexpose.drawable;
  return 0;
}

}  // namespace

StoredShape* find_stored_shape(Display* display, Drawable window, const ShapeKey& key, int dx, int dy,
                               const PixelRect& clip) {
  for (StoredShape& s : store.records)
    if (same_placement(s, display, window, key, dx, dy, clip)) return &s;
  return nullptr;
}

StoredShape* stored_shape_record(Display* display, Drawable window, const ShapeKey& key, int dx, int dy,
                                 const PixelRect& clip, const PixelRect& rect, const PixelRect* parts,
                                 int part_count) {
  if (StoredShape* s = find_stored_shape(display, window, key, dx, dy, clip)) return s;
  StoredShape* s = free_record();
  if (!s) return nullptr;
  forget_on_close(display, forget_closed);
  s->display = display;
  s->window = window;
  s->key = key;
  s->dx = dx;
  s->dy = dy;
  s->clip = clip;
  s->rect = rect;
  // drawn now: the next new placement takes the place of one no longer drawn, not of this one
  s->used = ++store.clock;
  // one copy when the parts tile the rectangle; otherwise pixels of the rectangle that the shape
  // leaves alone would be written back as they were when it was captured
  std::size_t area = 0;
  for (int i = 0; i < part_count; ++i) area += area_of(parts[i]);
  if (area == area_of(rect)) {
    s->copies[0] = rect;
    s->copy_count = 1;
  } else {
    std::copy(parts, parts + part_count, s->copies);
    s->copy_count = part_count;
  }
  return s;
}

void draw_stored(Display* display, GC gc, StoredShape& s) {
  // a copy from a pixmap needs no answer: NoExpose events would only cost bandwidth
  XSetGraphicsExposures(display, gc, False);
  for (int i = 0; i < s.copy_count; ++i) {
    const PixelRect& c = s.copies[i];
    XCopyArea(display, s.pixmap, s.window, gc, c.x0 - s.rect.x0, c.y0 - s.rect.y0, static_cast<unsigned>(c.width()),
              static_cast<unsigned>(c.height()), c.x0, c.y0);
  }
  stored_drawn(s);
}

void stored_drawn(StoredShape& s) {
  s.used = ++store.clock;
  ++store.copies;
}

void begin_stored_frame() { store.frame_start = store.clock; }
void end_stored_frame() { store.frame_start = UINT64_MAX; }

void capture_stored(Display* display, GC gc, StoredShape& s, int depth) {
  s.used = ++store.clock;
  if (s.refused) return;
  if (!s.pixmap) {
    const std::size_t bytes = static_cast<std::size_t>(s.rect.width()) * s.rect.height() * 4;
    if (bytes > stored_limit_bytes || !make_room(bytes, s)) return;
    // watched before another thread can read the answer
    XLockDisplay(display);
    s.create_serial = NextRequest(display);
    const unsigned w = store.oversize ? 40000u : static_cast<unsigned>(s.rect.width());
    s.pixmap = XCreatePixmap(display, s.window, w, static_cast<unsigned>(s.rect.height()),
                             static_cast<unsigned>(depth));
    watch_pixmap(watch, 2 * stored_limit_count, display, s.pixmap, s.create_serial);
    XUnlockDisplay(display);
    s.bytes = bytes;
    store.bytes += bytes;
    store.most_bytes = std::max(store.most_bytes, store.bytes);
  }
  // the answer to this copy says whether the window showed all of it
  XSetGraphicsExposures(display, gc, True);
  s.capture_serial = NextRequest(display);
  XCopyArea(display, s.window, s.pixmap, gc, s.rect.x0, s.rect.y0, static_cast<unsigned>(s.rect.width()),
            static_cast<unsigned>(s.rect.height()), 0, 0);
  s.state = StoredState::pending;
}

void note_stored_event(const XEvent& event) {
  if (const Drawable drawable = answered(event)) {
    for (StoredShape& s : store.records) {
      if (s.display != event.xany.display || s.pixmap != drawable || s.state != StoredState::pending) continue;
      // an answer to an earlier capture says nothing of the last one
      if (static_cast<long>(event.xany.serial - s.capture_serial) < 0) continue;
      s.state = event.type == NoExpose && !s.refused ? StoredState::ready : StoredState::empty;
    }
    return;
  }
  if (event.type != Expose) return;
  // the server repainted part of the window, maybe before a capture read it
  const XExposeEvent& e = event.xexpose;
  const PixelRect exposed{e.x, e.y, e.x + e.width, e.y + e.height};
  for (StoredShape& s : store.records)
    if (s.display == e.display && s.window == e.window && s.state == StoredState::pending &&
        intersects(s.rect, exposed))
      s.state = StoredState::empty;
}

namespace {

bool any_pending(Display* display) {
  for (const StoredShape& s : store.records)
    if (s.display == display && s.state == StoredState::pending) return true;
  return false;
}

// Called on the queued events in order: notes the window's exposures (left in the queue for
// the event loop) and takes the answers about pending pixmaps.
Bool take_answer(Display*, XEvent* event, XPointer) {
  if (event->type == Expose) {
    note_stored_event(*event);
    return False;
  }
  const Drawable drawable = answered(*event);
  if (!drawable) return False;
  for (const StoredShape& s : store.records)
    if (s.display == event->xany.display && s.pixmap == drawable && s.state == StoredState::pending)
      return True;
  return False;
}

}  // namespace

void settle_stored_shapes(Display* display) {
  learn_refusals();
  // a shortage may pass: in a while the server is asked again, the refused placements too
  if (store.lowered && ++store.frames_since_lowered >= stored_retry_frames) forgive_refusals();
  XEvent event;
  while (any_pending(display) && XCheckIfEvent(display, &event, take_answer, nullptr)) note_stored_event(event);
}

void forget_stored_shapes(Display* display, Drawable window) {
  for (StoredShape& s : store.records)
    if (s.display == display && (!window || s.window == window)) release(s);
  // nor against the shapes of a new size
  forgive_refusals();
}

void forget_all_stored_shapes() {
  for (StoredShape& s : store.records)
    if (s.display) release(s);
  // a refusal is not held against the next shapes
  forgive_refusals();
}

std::size_t stored_bytes() { return store.bytes; }
std::size_t most_stored_bytes() { return store.most_bytes; }
void reset_most_stored_bytes() { store.most_bytes = store.bytes; }
std::size_t stored_count(Display* display) {
  learn_refusals();
  return static_cast<std::size_t>(std::count_if(store.records.begin(), store.records.end(), [&](const StoredShape& s) {
    return s.display == display && s.pixmap && !s.refused;
  }));
}
std::size_t stored_copy_count() { return store.copies; }
void set_stored_oversize(bool on) {
  store.oversize = on;
  if (!on) forgive_refusals();
}
