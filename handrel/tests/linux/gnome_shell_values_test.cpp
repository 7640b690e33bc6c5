// What the GNOME backend reads from the compositor, without a compositor:
// the extension's window list, Mutter's display state, and where a toolkit's
// surface lies (the cases measured on GNOME 43).

#include <gtest/gtest.h>

#include "platform/linux/gnome/display_config.h"
#include "platform/linux/gnome/gnome_window_server.h"
#include "platform/linux/gnome/shell/shell_window.h"
#include "platform/linux/gnome/surface_origin.h"

namespace handrel::linux_desktop {
namespace {

// A bad element costs only itself: id 0, a missing id, a negative id and a bare string are
// dropped, and the two good windows keep their order. Text that is not a JSON array fails the
// whole list instead.
TEST(GnomeShellWindows, AreReadFromTheExtensionsListAndNumberedByTheirLowBits) {
  auto windows = parseShellWindows(R"([
    {"id": 417203104, "pid": 8683, "title": "Widget Factory", "type": 0, "layer": 2, "above": false,
     "frame": [0, 32, 1415, 732], "buffer": [-26, 9, 1467, 784], "client": "wayland", "xid": null,
     "app": "gtk3-widget-factory.desktop", "gtkAppId": "org.gtk.WidgetFactory", "wmClass": "gtk3-widget-factory",
     "wmInstance": "", "focus": true, "minimized": false, "shown": true, "skipTaskbar": false},
    {"id": 4294967298, "pid": 0, "title": "xt", "type": 4, "frame": [155, 52, 484, 353], "client": "x11",
     "xid": 4194316, "app": "window:3", "minimized": true},
    {"id": 0, "pid": 5}, {"title": "no id"}, "not a window", {"id": -3}
  ])");
  // Both checks are ASSERTs because the lines below dereference the optional and index the first
  // two windows.
  ASSERT_TRUE(windows.has_value());
  ASSERT_EQ(windows->size(), 2u);
  const ShellWindow& gtk = (*windows)[0];
  EXPECT_EQ(gtk.id, 417203104u);
  EXPECT_EQ(gtk.pid, 8683);
  EXPECT_EQ(gtk.frame, (Rect{0, 32, 1415, 732}));
  EXPECT_EQ(gtk.buffer, (Rect{-26, 9, 1467, 784}));
  EXPECT_FALSE(gtk.x11);
  EXPECT_FALSE(gtk.xid.has_value());
  EXPECT_EQ(gtk.desktopId, "gtk3-widget-factory.desktop");
  EXPECT_EQ(gtk.applicationId, "org.gtk.WidgetFactory");
  EXPECT_TRUE(gtk.focused && gtk.shown && !gtk.minimized);

  const ShellWindow& xterm = (*windows)[1];
  EXPECT_FALSE(xterm.pid.has_value());  // 0: unknown
  EXPECT_TRUE(xterm.x11);
  EXPECT_EQ(xterm.xid, 4194316u);
  EXPECT_EQ(xterm.type, MetaWindowType::ModalDialog);
  // The type number 4 in the JSON reads as a modal dialog, and the layer follows from that type;
  // this entry gives no layer of its own.
  EXPECT_EQ(gnomeWindowLayer(xterm), 8);
  EXPECT_EQ(xterm.buffer, Rect{});  // absent
  // The id 4294967298 is 2^32 + 2, too wide for 32 bits; its low 32 bits leave 2.
  EXPECT_EQ(windowNumberOf(xterm.id), 2u);

  // Valid JSON of the wrong shape and an array cut short both give no value, which a caller can
  // tell from an empty list.
  EXPECT_FALSE(parseShellWindows("{\"id\": 1}").has_value());
  EXPECT_FALSE(parseShellWindows("[1, 2").has_value());
}

// A window's layer comes from its type, and the above flag lifts a normal window from 0 to 3. The
// other types are checked with the flag off only.
TEST(GnomeShellWindows, LayersFollowTheWindowTypes) {
  struct Case {
    MetaWindowType type;
    bool above;
    int64_t layer;
  };
  for (const auto& c : {Case{MetaWindowType::Normal, false, 0}, Case{MetaWindowType::Normal, true, 3},
                        Case{MetaWindowType::Desktop, false, -2147483628}, Case{MetaWindowType::Dock, false, 20},
                        Case{MetaWindowType::Utility, false, 19}, Case{MetaWindowType::DropdownMenu, false, 101},
                        Case{MetaWindowType::OverrideOther, false, 101}, Case{MetaWindowType::Tooltip, false, 200},
                        Case{MetaWindowType::Notification, false, 25}, Case{MetaWindowType::Dnd, false, 500}}) {
    // Only the type and the flag are set; everything else keeps its default, so the expected layer
    // can depend on nothing else from the case.
    ShellWindow w;
    w.type = c.type;
    w.above = c.above;
    EXPECT_EQ(gnomeWindowLayer(w), c.layer) << static_cast<int>(c.type) << " above " << c.above;
  }
}

// A GetCurrentState reply: monitors with their modes, logical monitors, the
// layout mode.
GVariant* displayState(guint32 layoutMode, bool secondIsPrimary) {
  // The result is a floating reference, so the caller has to sink it before unreferencing it. The
  // arguments fill the placeholders in order: primary flag of Meta-0, primary flag of DP-1, layout
  // mode. Empty dictionaries carry the @a{sv} annotation because GVariant cannot infer a type from
  // {}.
  return g_variant_new_parsed(
      "(uint32 2,"
      " [(('Meta-0', 'MetaVendor', 'MetaVirtualMonitor', '0x00'),"
      "   [('1280x800@60', 1280, 800, 60.0, 1.0, [1.0], {'is-current': <true>})], @a{sv} {}),"
      "  (('DP-1', 'V', 'P', 'S'),"
      "   [('1920x1080@60', 1920, 1080, 60.0, 2.0, [1.0, 2.0], {'is-current': <false>}),"
      "    ('2560x1440@60', 2560, 1440, 60.0, 2.0, [1.0, 2.0], {'is-current': <true>})], @a{sv} {}),"
      "  (('HDMI-1', 'V', 'P', 'S'), [('800x600@60', 800, 600, 60.0, 1.0, [1.0], @a{sv} {})], @a{sv} {})],"
      " [(0, 0, 1.0, uint32 0, %b, [('Meta-0', 'MetaVendor', 'MetaVirtualMonitor', '0x00')], @a{sv} {}),"
      "  (1280, 0, 2.0, uint32 1, %b, [('DP-1', 'V', 'P', 'S')], @a{sv} {})],"
      " {'layout-mode': <%u>})",
      !secondIsPrimary, secondIsPrimary, layoutMode);
}

// Bounds combine the logical monitor's position with the current mode's size, its rotation and, in
// layout mode 1, its scale. The primary monitor moves to the front whatever its place in the
// reply.
TEST(GnomeDisplays, AreTheLogicalMonitorsWithTheMainOneFirst) {
  struct Case {
    guint32 layoutMode;
    bool secondIsPrimary;
    Rect second;  // DP-1: 2560x1440 turned a quarter, at scale 2
  };
  // DP-1's current mode is 2560x1440, its first listed one is not current. The quarter turn makes
  // it 1440x2560; layout mode 1 divides by the scale 2 to give 720x1280, while layout mode 2 keeps
  // 1440x2560.
  for (const auto& c : {Case{1, false, Rect{1280, 0, 720, 1280}}, Case{2, true, Rect{1280, 0, 1440, 2560}}}) {
    SCOPED_TRACE(c.layoutMode);
    // Sinking turns the floating reference into an owned one, which the unref below releases. The
    // monitors are read after that, so they must not point into the variant.
    GVariant* state = g_variant_ref_sink(displayState(c.layoutMode, c.secondIsPrimary));
    auto monitors = monitorsOfState(state);
    g_variant_unref(state);
    ASSERT_EQ(monitors.size(), 2u);  // HDMI-1 has no current mode: off
    const GnomeMonitor& main = monitors[0];
    const GnomeMonitor& other = monitors[1];
    EXPECT_TRUE(main.main);
    EXPECT_FALSE(other.main);
    // The primary monitor is listed first, so Meta-0 is at index 1 when DP-1 is primary. Picking
    // by role lets the same checks serve both cases.
    const GnomeMonitor& meta = c.secondIsPrimary ? other : main;
    const GnomeMonitor& dp = c.secondIsPrimary ? main : other;
    EXPECT_EQ(meta.connector, "Meta-0");
    EXPECT_EQ(meta.bounds, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(dp.connector, "DP-1");
    EXPECT_EQ(dp.bounds, c.second);
    EXPECT_EQ(dp.pixelsPerPoint, c.layoutMode == 1 ? 2 : 1) << "cast frames are in points times the scale";
    EXPECT_EQ(meta.id, displayIdOfConnector("Meta-0"));
    EXPECT_NE(meta.id, dp.id);
  }
  // A reply of another type yields no monitors rather than an error.
  GVariant* other = g_variant_ref_sink(g_variant_new_parsed("(uint32 1, 'not a state')"));
  EXPECT_TRUE(monitorsOfState(other).empty());
  g_variant_unref(other);
}

// Each window gets the id 1, so the lookup under test can tell windows apart only by process,
// title and geometry.
ShellWindow window(int32_t pid, const std::string& title, Rect frame, Rect buffer) {
  ShellWindow w;
  w.id = 1;
  w.pid = pid;
  w.title = title;
  w.frame = frame;
  w.buffer = buffer;
  return w;
}

// The surface size is compared with each window's rectangles: a match with the buffer gives the
// buffer's origin (gtk3), a match with the frame gives the frame's (gtk4). Otherwise the
// difference is read as decoration. For qt5, 526 - 520 leaves 3 px a side and 453 - 420 = 33
// leaves 30 above the 3 px bottom border, so (113, 136) becomes (116, 166).
TEST(GnomeSurfaceOrigin, FollowsTheToolkitsSurfaceAsMeasured) {
  // Frames and buffers as GNOME 43 gave them for the accessibility tests'
  // form (520x420) in each toolkit.
  const std::vector<ShellWindow> windows = {
      window(1, "gtk3", Rect{119, 135, 520, 457}, Rect{93, 112, 572, 509}),  // shadows around the frame
      window(2, "gtk4", Rect{119, 147, 520, 420}, Rect{105, 135, 548, 449}),
      window(3, "gtk4-x11", Rect{119, 135, 520, 457}, Rect{109, 127, 540, 475}),  // Mutter's 37 px title bar
      window(4, "qt5", Rect{113, 136, 526, 453}, Rect{113, 136, 526, 453}),  // Qt's 3 px borders, 30 px title
      window(5, "twin", Rect{0, 0, 100, 100}, Rect{0, 0, 100, 100}),
      window(5, "twin", Rect{200, 0, 100, 100}, Rect{200, 0, 100, 100}),
      window(6, "", Rect{300, 300, 120, 80}, Rect{290, 290, 140, 100}),  // a pop-up the toolkit names
  };
  struct Case {
    int32_t pid;
    const char* title;
    Size size;
    std::optional<Point> origin;
  };
  // For gtk4-x11 the frame is 457 - 420 = 37 px taller, so y is 135 + 37 = 172. The twins fit
  // equally well and the first listed wins. The "menu" title matches no window, yet the untitled
  // one is found by its buffer size. Process 7 owns no window, so a title and size that fit
  // process 1 do not help.
  for (const auto& c : {Case{1, "gtk3", Size{572, 509}, Point{93, 112}}, Case{2, "gtk4", Size{520, 420}, Point{119, 147}},
                        Case{3, "gtk4-x11", Size{520, 420}, Point{119, 172}},
                        Case{4, "qt5", Size{520, 420}, Point{116, 166}}, Case{5, "twin", Size{100, 100}, Point{0, 0}},
                        Case{6, "menu", Size{140, 100}, Point{290, 290}},
                        Case{1, "gtk3", Size{300, 300}, std::nullopt},  // fits no window of its process
                        Case{7, "gtk3", Size{572, 509}, std::nullopt}}) {
    SCOPED_TRACE(std::string(c.title) + " of " + std::to_string(c.pid));
    EXPECT_EQ(surfaceOriginIn(windows, c.pid, c.title, c.size), c.origin);
  }
}

}  // namespace
}  // namespace handrel::linux_desktop
