/*
 * Runs short JavaScript snippets in KWin through scripts_ and turns their JSON answers into C++
 * values. The window operations prepend kPrelude, whose helpers look up, describe and sort
 * windows, and assign their result to out. A window list then goes through parseWindowList, which
 * checks each entry in windowOf and has WindowNumbers give each accepted uuid a number. The other
 * operations read back a boolean, a point or rectangles. An answer that is absent or of the wrong
 * shape becomes nullopt or false instead of an exception.
 */
#include "platform/linux/kde/kwin/kwin_windows.h"

#include <cstdlib>

#include "platform/json.h"

namespace handrel::linux_desktop {
namespace {

// Functions the window scripts share. KWin 5.27 has no stacking list in
// its scripting interface: each window carries its place (stackingOrder,
// bottom to top).
constexpr const char* kPrelude = R"js(
function box(g) { return g ? [g.x, g.y, g.width, g.height] : null; }
function typeOf(c) {
  if (c.desktopWindow) return "desktop";
  if (c.dock) return "dock";
  if (c.toolbar) return "toolbar";
  if (c.menu) return "menu";
  if (c.utility) return "utility";
  if (c.dropdownMenu) return "dropdown";
  if (c.popupMenu) return "popup";
  if (c.comboBox) return "combo";
  if (c.tooltip) return "tooltip";
  if (c.notification || c.criticalNotification || c.onScreenDisplay) return "notification";
  if (c.dndIcon) return "dnd";
  if (c.dialog) return "dialog";
  if (c.splash) return "splash";
  if (c.popupWindow) return "popup";
  return "normal";
}
function describe(c) {
  const onDesktop = c.onAllDesktops || c.desktop == workspace.currentDesktop;
  return {id: String(c.internalId), pid: c.pid, caption: String(c.caption), cls: String(c.resourceClass),
          res: String(c.resourceName), desktopFile: String(c.desktopFileName || ""),
          x11: c.frameId !== undefined && c.windowId > 0 ? c.windowId : 0,
          type: typeOf(c), above: !!c.keepAbove, modal: !!c.modal, minimized: !!c.minimized,
          skipTaskbar: !!c.skipTaskbar, active: !!c.active,
          shown: onDesktop && !c.minimized && !c.hidden && !c.deleted, opacity: c.opacity,
          frame: box(c.frameGeometry), buffer: box(c.bufferGeometry), order: c.stackingOrder};
}
// KWin 6 renamed clientList and activeClient (windowList, activeWindow).
function allWindows() { return workspace.windowList ? workspace.windowList() : workspace.clientList(); }
function activate(c) { if ("activeWindow" in workspace) workspace.activeWindow = c; else workspace.activeClient = c; }
function frontToBack() { return allWindows().sort((a, b) => b.stackingOrder - a.stackingOrder); }
// A window KWin is still setting up (or tearing down) may throw on a read:
// it is left out of this listing.
function listed() {
  const all = allWindows();
  const out = [];
  all.map((c, i) => [c, i]).sort((a, b) => b[0].stackingOrder - a[0].stackingOrder).forEach(p => {
    try { out.push(Object.assign(describe(p[0]), {managed: p[1]})); } catch (e) {}
  });
  return out;
}
function byId(id) { return allWindows().find(c => String(c.internalId) == id) || null; }
)js";

// The keys are the strings typeOf in kPrelude returns, so the two lists must change together:
// windowOf turns a string with no key here into WindowType::Normal without any sign of it.
const std::map<std::string, WindowType>& typeNames() {
  static const std::map<std::string, WindowType> names = {
      {"normal", WindowType::Normal},     {"dialog", WindowType::Dialog},   {"splash", WindowType::Splash},
      {"desktop", WindowType::Desktop},   {"dock", WindowType::Dock},       {"toolbar", WindowType::Toolbar},
      {"menu", WindowType::Menu},         {"utility", WindowType::Utility}, {"dropdown", WindowType::DropdownMenu},
      {"popup", WindowType::PopupMenu},   {"combo", WindowType::Combo},     {"tooltip", WindowType::Tooltip},
      {"notification", WindowType::Notification}, {"dnd", WindowType::Dnd}};
  return names;
}

// Accepts exactly what box() writes: [10, 20, 300, 200] is x 10, y 20, width 300, height 200. The
// null that box() gives for a missing geometry fails the array test and becomes nullopt. Each
// element is checked first because get<double>() throws on a non-number.
std::optional<Rect> rectOf(const Json& value) {
  if (!value.is_array() || value.size() != 4) return std::nullopt;
  for (const auto& v : value)
    if (!v.is_number()) return std::nullopt;
  return Rect{value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>()};
}

// A missing key and a value of another type both read as "", so callers cannot tell them from an
// empty string.
std::string stringOf(const Json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : "";
}

bool flagOf(const Json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// Only the id and the frame are required; any other field that is missing or of the wrong type
// keeps a default, so one odd property does not lose the window.
std::optional<KWinWindow> windowOf(const Json& entry, WindowNumbers& numbers) {
  if (!entry.is_object()) return std::nullopt;
  KWinWindow w;
  w.uuid = stringOf(entry, "id");
  // The contains test has to come first: operator[] on a const Json must not be given a key that
  // is absent.
  auto frame = entry.contains("frame") ? rectOf(entry["frame"]) : std::nullopt;
  if (w.uuid.empty() || !frame) return std::nullopt;
  // Asked for only once the entry has passed its checks, so a rejected entry takes up no number.
  w.number = numbers.numberOf(w.uuid);
  w.frame = *frame;
  // Without a usable buffer rectangle the frame stands in, so buffer is filled in for every window
  // returned.
  w.buffer = entry.contains("buffer") ? rectOf(entry["buffer"]).value_or(*frame) : *frame;
  if (auto pid = entry.find("pid"); pid != entry.end() && pid->is_number_integer() && pid->get<int64_t>() > 0)
    w.pid = static_cast<int32_t>(pid->get<int64_t>());
  w.caption = stringOf(entry, "caption");
  w.resourceClass = stringOf(entry, "cls");
  w.resourceName = stringOf(entry, "res");
  w.desktopFileName = stringOf(entry, "desktopFile");
  // The script writes 0 for a window that has no X11 id, and that becomes an absent value here.
  // The parser stores non-negative integers as unsigned, so a real id passes the type test.
  if (auto x11 = entry.find("x11"); x11 != entry.end() && x11->is_number_unsigned() && x11->get<uint64_t>() > 0)
    w.x11Window = static_cast<uint32_t>(x11->get<uint64_t>());
  auto type = typeNames().find(stringOf(entry, "type"));
  w.type = type != typeNames().end() ? type->second : WindowType::Normal;
  w.states.above = flagOf(entry, "above");
  w.states.modal = flagOf(entry, "modal");
  // hidden carries only the minimised state. A window on another desktop has hidden false and
  // still has shown false, so the two are not opposites.
  w.states.hidden = flagOf(entry, "minimized");
  w.states.skipTaskbar = flagOf(entry, "skipTaskbar");
  w.active = flagOf(entry, "active");
  w.shown = flagOf(entry, "shown");
  // The index the window had in allWindows() before listed() sorted by stacking. If KWin lists A,
  // B, C with stackingOrder 2, 0, 1, the answer runs A, C, B with managed 0, 2, 1.
  if (auto managed = entry.find("managed"); managed != entry.end() && managed->is_number_integer())
    w.managedOrder = managed->get<int64_t>();
  if (auto opacity = entry.find("opacity"); opacity != entry.end() && opacity->is_number())
    w.opacity = opacity->get<double>();
  return w;
}

// Takes the optional answer of a script run directly, so a failed run and malformed JSON reach the
// caller as the same nullopt. With exceptions turned off, the parser marks bad text as a discarded
// value.
std::optional<Json> parsed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  Json value = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Writes a double as a literal the script can read, such as 12.5 or 100.0. The JSON writer uses a
// point whatever the locale, and does not cut to six decimals as std::to_string does.
std::string number(double value) {
  Json j = value;
  return j.dump();
}

}  // namespace

// The lookup and both inserts happen under one lock, so two threads asking for the same new uuid
// get the same number.
uint32_t WindowNumbers::numberOf(const std::string& uuid) {
  std::lock_guard lock(mutex_);
  if (auto it = numbers_.find(uuid); it != numbers_.end()) return it->second;
  std::string hex;
  // Braces and dashes are skipped, and collecting stops at eight hex digits, which is 32 bits and
  // fits strtoul's result.
  for (char c : uuid)
    if (std::isxdigit(static_cast<unsigned char>(c)) && hex.size() < 8) hex += c;
  // Clearing the top bit keeps the number within 31 bits: f0000001 becomes 0x70000001. The probing
  // below wraps by the same mask: if 0x7fffffff is taken, the next value is 0, which is refused,
  // and then 1.
  uint32_t number = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)) & 0x7fffffffu;
  while (number == 0 || uuids_.count(number)) number = (number + 1) & 0x7fffffffu;
  // The two maps mirror each other and must be filled together. Entries are not removed, so a
  // number stays tied to its uuid for as long as this object lives.
  numbers_.emplace(uuid, number);
  uuids_.emplace(number, uuid);
  return number;
}

std::optional<std::string> WindowNumbers::uuidOf(uint32_t number) const {
  std::lock_guard lock(mutex_);
  if (auto it = uuids_.find(number); it != uuids_.end()) return it->second;
  return std::nullopt;
}

// Keeps the order of the JSON array. An empty array gives an empty vector, which is different from
// the nullopt for unusable text.
std::optional<std::vector<KWinWindow>> parseWindowList(const std::string& json, WindowNumbers& numbers) {
  auto list = parsed(json);
  if (!list || !list->is_array()) return std::nullopt;
  std::vector<KWinWindow> windows;
  for (const auto& entry : *list)
    if (auto window = windowOf(entry, numbers)) windows.push_back(std::move(*window));
  return windows;
}

std::optional<std::vector<KWinWindow>> KWinWindows::list() {
  auto answer = scripts_.run(kPrelude, "out = listed();");
  if (!answer) return std::nullopt;
  return parseWindowList(*answer, numbers_);
}

// When byId finds nothing the script returns before it assigns a result. A minimised window is
// restored before it is made active, and the flag is read back in the same script run.
bool KWinWindows::activate(const std::string& uuid) {
  auto answer = scripts_.run(kPrelude, "const c = byId(" + jsonLiteral(uuid) +
                                           "); if (!c) return; if (c.minimized) c.minimized = false;"
                                           " activate(c); out = !!c.active;");
  // The type test guards get<bool>(), which throws on anything but a boolean.
  auto value = parsed(answer);
  return value && value->is_boolean() && value->get<bool>();
}

// The result tells whether the process has windows, not whether one was minimised: it is true even
// when nothing had to change.
bool KWinWindows::unhide(int32_t pid) {
  auto value = parsed(scripts_.run(kPrelude, "const mine = allWindows().filter(c => c.pid == " +
                                                 std::to_string(pid) +
                                                 "); mine.forEach(c => { if (c.minimized) c.minimized = false; });"
                                                 " out = mine.length > 0;"));
  return value && value->is_boolean() && value->get<bool>();
}

// The script assigns a whole rectangle, so the half the caller leaves out is copied from the
// current frame g. With position 100, 50 and no size it assigns {x: 100.0, y: 50.0, width:
// g.width, height: g.height}.
bool KWinWindows::moveResize(const std::string& uuid, std::optional<Point> position, std::optional<Size> size) {
  std::string body = "const c = byId(" + jsonLiteral(uuid) + "); if (!c) return; const g = c.frameGeometry;";
  body += " c.frameGeometry = {x: " + (position ? number(position->x) : "g.x") +
          ", y: " + (position ? number(position->y) : "g.y") + ", width: " + (size ? number(size->width) : "g.width") +
          ", height: " + (size ? number(size->height) : "g.height") + "}; out = true;";
  auto value = parsed(scripts_.run(kPrelude, body));
  return value && value->is_boolean() && value->get<bool>();
}

// Runs without kPrelude, since the script uses none of its helpers.
std::optional<Point> KWinWindows::cursor() {
  auto value = parsed(scripts_.run("", "out = [workspace.cursorPos.x, workspace.cursorPos.y];"));
  if (!value || !value->is_array() || value->size() != 2 || !(*value)[0].is_number() || !(*value)[1].is_number())
    return std::nullopt;
  return Point{(*value)[0].get<double>(), (*value)[1].get<double>()};
}

std::optional<std::vector<ScreenArea>> KWinWindows::screenAreas() {
  // Client area options 7 (the screen) and 2 (where windows maximise: the
  // screen without the panels' struts).
  auto value = parsed(scripts_.run(kPrelude,
                                   "out = []; for (let i = 0; i < workspace.numScreens; ++i)"
                                   " out.push([box(workspace.clientArea(7, i, workspace.currentDesktop)),"
                                   " box(workspace.clientArea(2, i, workspace.currentDesktop))]);"));
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<ScreenArea> areas;
  for (const auto& entry : *value) {
    if (!entry.is_array() || entry.size() != 2) continue;
    auto screen = rectOf(entry[0]), work = rectOf(entry[1]);
    // A screen with either rectangle missing is dropped, so an index into the result need not be
    // KWin's screen index: if the second of three screens fails, areas[1] is the third.
    if (screen && work) areas.push_back(ScreenArea{*screen, *work});
  }
  return areas;
}

}  // namespace handrel::linux_desktop
