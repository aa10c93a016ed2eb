// gtest before Xlib, whose macros clash with its names
#include <gtest/gtest.h>

#include "shell/screenshot.h"

#include <chrono>

#include "shell/png.h"
#include "support/process.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A borderless window with a graphics context. Neither is freed here: the server drops them when
// the connection closes, so in a loop over one display earlier windows stay.
struct TestWindow {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;

  TestWindow(Display* d, int x, int y, int w, int h, unsigned long background) : display(d) {
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, w, h, 0, 0, background);
    gc = XCreateGC(display, window, 0, nullptr);
  }
  // Must run before fill, since drawing into an unmapped window is lost. Mapping paints the
  // background, and XSync waits until the server has handled it.
  void map() {
    XMapWindow(display, window);
    XSync(display, False);
  }
  // The requests may wait in Xlib's buffer; a later call on the same connection that needs a reply
  // sends them first.
  void fill(unsigned long pixel, int x, int y, int w, int h) {
    XSetForeground(display, gc, pixel);
    XFillRectangle(display, window, gc, x, y, w, h);
  }
};

// A server of the test's own with one screen of the given geometry, stopped at the end.
struct OwnServer {
  Xvfb server;
  Display* display = nullptr;
  explicit OwnServer(const std::string& screen) {
    // display stays null when the server does not start or cannot be reached, so tests assert on
    // it before use.
    if (start_xvfb(server, screen)) display = XOpenDisplay(server.name.c_str());
  }
  // The connection closes before its server stops; Xlib ends the process when it finds a
  // connection broken.
  ~OwnServer() {
    if (display) XCloseDisplay(display);
    stop_xvfb(server);
  }
};

// Takes pixels laid out as 0xRRGGBB and drops anything above bit 23: 0xC81E28 becomes 200, 30, 40.
Bytes rgb_of(const std::vector<unsigned long>& pixels) {
  Bytes out;
  for (unsigned long p : pixels) {
    out.push_back(static_cast<unsigned char>(p >> 16));
    out.push_back(static_cast<unsigned char>(p >> 8));
    out.push_back(static_cast<unsigned char>(p));
  }
  return out;
}

Bytes file_bytes(const std::string& path) {
  std::string text = read_file(path);
  return Bytes(text.begin(), text.end());
}

struct ScreenshotTest : testing::Test {
  Display* display = nullptr;
  std::string dir;
  void SetUp() override {
    display = open_test_display();
    // A fatal failure here keeps the test body from running, but TearDown still runs, hence its
    // null check.
    ASSERT_NE(display, nullptr);
    dir = make_temp_dir("shot");
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
};

TEST_F(ScreenshotTest, CaptureHoldsTheWindowPixels) {
  TestWindow w(display, 10, 10, 64, 48, WhitePixel(display, DefaultScreen(display)));
  w.map();
  // Two opposite quarters and a small off-centre square, with unequal channels, so a shifted,
  // flipped or channel-swapped picture would differ.
  w.fill(pack_rgb(200, 30, 40), 0, 0, 32, 24);
  w.fill(pack_rgb(10, 220, 90), 32, 24, 32, 24);
  w.fill(pack_rgb(1, 2, 3), 5, 30, 3, 3);
  // Reads the window back by another route and compares whole files, so size, pixels and encoding
  // are all checked at once.
  const Bytes expected = rgb_of(read_pixels(display, w.window, 0, 0, 64, 48));
  const std::string path = dir + "/a/shot.png";
  std::string error;
  // the given size only stands in when the attributes cannot be read
  ASSERT_TRUE(capture_window_png(display, w.window, 5, 5, path, error)) << error;
  EXPECT_EQ(file_bytes(path), png_file_bytes(64, 48, expected));
}

TEST_F(ScreenshotTest, SolidBlackIsRetriedAndRefused) {
  TestWindow w(display, 10, 10, 40, 30, BlackPixel(display, DefaultScreen(display)));
  w.map();
  const std::string path = dir + "/black.png";
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(capture_window_png(display, w.window, 0, 0, path, error));
  EXPECT_EQ(error, "screenshot is solid black after retries");
  // three attempts, each after its 300 ms pause
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  EXPECT_TRUE(read_file(path).empty());
}

TEST_F(ScreenshotTest, UnwritablePathIsReported) {
  // White, so the capture gets past the solid black check and reaches the write.
  TestWindow w(display, 10, 10, 40, 30, WhitePixel(display, DefaultScreen(display)));
  w.map();
  write_file(dir + "/plain", "x");
  const std::string path = dir + "/plain/shot.png";  // a file stands where a directory must be
  std::string error;
  EXPECT_FALSE(capture_window_png(display, w.window, 0, 0, path, error));
  EXPECT_EQ(error, "cannot write screenshot " + path);
}

TEST(ScreenshotSmallScreen, WindowsThatCannotBeReadBackFailWithoutEndingTheProcess) {
  // The first window spans 200 to 400 across and 150 to 300 down, past both edges of this 320x240
  // screen. XGetImage answers BadMatch for that, as it does for an unmapped window, and Xlib's
  // default error handler would end the process.
  OwnServer own("320x240x24");
  Display* display = own.display;
  ASSERT_NE(display, nullptr);
  struct Case {
    const char* name;
    int x, y;
    bool mapped;
  };
  const Case cases[] = {
      {"reaching past the screen edge", 200, 150, true},
      {"not viewable", 0, 0, false},
  };
  const std::string dir = make_temp_dir("shotedge");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow w(display, c.x, c.y, 200, 150, WhitePixel(display, DefaultScreen(display)));
    if (c.mapped) w.map();
    std::string error;
    EXPECT_FALSE(capture_window_png(display, w.window, 0, 0, dir + "/edge.png", error));
    EXPECT_EQ(error, "XGetImage failed");
  }
  // the connection is still usable afterwards
  XWindowAttributes root;
  // Needs a reply from the server, so it succeeds only on a live connection.
  EXPECT_TRUE(XGetWindowAttributes(display, DefaultRootWindow(display), &root));
}

TEST(ScreenshotSixteenBitScreen, ColoursComeThroughTheVisualMasks) {
  OwnServer own("320x240x16");
  Display* display = own.display;
  ASSERT_NE(display, nullptr);
  TestWindow w(display, 0, 0, 2, 1, 0);
  w.map();
  w.fill(0xf800, 0, 0, 1, 1);  // pure red in 5-6-5
  w.fill(0x001f, 1, 0, 1, 1);  // pure blue
  const std::string path = make_temp_dir("shot16") + "/shot.png";
  std::string error;
  ASSERT_TRUE(capture_window_png(display, w.window, 0, 0, path, error)) << error;
  // Five full bits must come out as 255, not as 31 << 3 = 248.
  EXPECT_EQ(file_bytes(path), png_file_bytes(2, 1, {255, 0, 0, 0, 0, 255}));
}

// The program's own picture: what the drawer drew into the pixmap, not what the screen shows of
// the window, through the window visual's masks (a pixmap's image has none of its own).
TEST(OwnPicture, IsWhatTheDrawerDrewThroughTheWindowsVisual) {
  struct Case {
    const char* geometry;
    unsigned long red, blue;  // pure red and pure blue at that depth
  };
  const Case cases[] = {{"320x240x24", 0xff0000, 0x0000ff}, {"320x240x16", 0xf800, 0x001f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry);
    OwnServer own(c.geometry);
    Display* display = own.display;
    ASSERT_NE(display, nullptr);
    // half past the screen's right edge, and never mapped
    TestWindow w(display, 319, 0, 2, 1, 0);
    // Checks that the drawer is handed the window's size, then paints one red and one blue pixel.
    // It makes its context on the target itself, because a context works only with drawables of
    // the same root and depth.
    const FrameDrawer draw = [&](Drawable target, int width, int height) {
      EXPECT_EQ(width, 2);
      EXPECT_EQ(height, 1);
      GC gc = XCreateGC(display, target, 0, nullptr);
      XSetForeground(display, gc, c.red);
      XFillRectangle(display, target, gc, 0, 0, 1, 1);
      XSetForeground(display, gc, c.blue);
      XFillRectangle(display, target, gc, 1, 0, 1, 1);
      XFreeGC(display, gc);
    };
    Picture picture;
    std::string error;
    // Reading the window directly would fail here, as the small-screen test shows for both an
    // overhanging and an unmapped window.
    ASSERT_TRUE(take_own_picture(display, w.window, draw, picture, error)) << error;
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 1);
    EXPECT_EQ(picture.rgb, Bytes({255, 0, 0, 0, 0, 255}));
  }
}

// Colours allocated as the program allocates them (each 8-bit channel asked for as c << 8) show
// the same in a depth-30 capture, whose 10-bit channels the server widened, as at depth 24.
TEST(ScreenshotThirtyBitScreen, SameBytesAsAtDepthTwentyFour) {
  struct Colour { int r, g, b; };
  const Colour colours[] = {{236, 236, 236}, {200, 30, 40}, {1, 128, 254}, {255, 0, 127}};
  // Built once, outside the loop, so both depths are held to the same bytes.
  Bytes want;
  for (const Colour& c : colours)
    want.insert(want.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                             static_cast<unsigned char>(c.b)});
  for (const char* geometry : {"320x240x24", "320x240x30"}) {
    SCOPED_TRACE(geometry);
    OwnServer own(geometry);
    Display* display = own.display;
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    auto allocate = [&](const Colour& c) {
      XColor colour{};
      // 236 is asked for as 0xEC00, with the low byte zero; the test then draws with whatever
      // pixel the server returns.
      colour.red = static_cast<unsigned short>(c.r << 8);
      colour.green = static_cast<unsigned short>(c.g << 8);
      colour.blue = static_cast<unsigned short>(c.b << 8);
      colour.flags = DoRed | DoGreen | DoBlue;
      EXPECT_TRUE(XAllocColor(display, DefaultColormap(display, screen), &colour));
      return colour.pixel;
    };
    // The first colour is the background, so column 0 relies on mapping to paint it and the fills
    // begin at column 1.
    TestWindow w(display, 0, 0, 4, 1, allocate(colours[0]));
    w.map();
    for (int x = 1; x < 4; ++x) w.fill(allocate(colours[x]), x, 0, 1, 1);
    const std::string path = make_temp_dir("shot30") + "/shot.png";
    std::string error;
    ASSERT_TRUE(capture_window_png(display, w.window, 0, 0, path, error)) << error;
    EXPECT_EQ(file_bytes(path), png_file_bytes(4, 1, want));
  }
}

// On a PseudoColor screen a pixel is an index into the window's colormap.
TEST(ScreenshotEightBitScreen, ColoursComeThroughTheColormap) {
  OwnServer own("320x240x8");
  Display* display = own.display;
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  // The test means nothing on another visual class, so it stops here if the server's default
  // differs.
  ASSERT_EQ(DefaultVisual(display, screen)->c_class, PseudoColor);
  // the colours as the colormap holds them, which is what the window shows
  auto allocate = [&](int r, int g, int b, Bytes& rgb) {
    XColor colour{};
    // Times 257 repeats the byte, 200 becoming 0xC8C8, and so spans the full 16-bit range.
    // XAllocColor writes back what the colormap cell really holds, and the expected bytes come
    // from those values.
    colour.red = static_cast<unsigned short>(r * 257);
    colour.green = static_cast<unsigned short>(g * 257);
    colour.blue = static_cast<unsigned short>(b * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    EXPECT_TRUE(XAllocColor(display, DefaultColormap(display, screen), &colour));
    rgb = {static_cast<unsigned char>(colour.red >> 8), static_cast<unsigned char>(colour.green >> 8),
           static_cast<unsigned char>(colour.blue >> 8)};
    return colour.pixel;
  };
  Bytes white, red, teal;
  // Only the bytes are wanted; the window below takes its background from WhitePixel.
  allocate(255, 255, 255, white);
  const unsigned long red_pixel = allocate(200, 30, 40, red);
  const unsigned long teal_pixel = allocate(10, 150, 140, teal);
  TestWindow w(display, 0, 0, 3, 2, WhitePixel(display, screen));
  w.map();
  w.fill(red_pixel, 1, 0, 1, 1);
  w.fill(teal_pixel, 2, 1, 1, 1);
  Bytes expected;
  // Row by row, three to a row: red at (1, 0) is entry 1 and teal at (2, 1) is entry 1 * 3 + 2 =
  // 5.
  for (const Bytes* pixel : {&white, &red, &white, &white, &white, &teal})
    expected.insert(expected.end(), pixel->begin(), pixel->end());
  EXPECT_EQ(white, Bytes({255, 255, 255}));
  const std::string path = make_temp_dir("shot8") + "/shot.png";
  std::string error;
  ASSERT_TRUE(capture_window_png(display, w.window, 0, 0, path, error)) << error;
  EXPECT_EQ(file_bytes(path), png_file_bytes(3, 2, expected));
}

}  // namespace
