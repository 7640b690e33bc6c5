// The AT-SPI backend through the accessibility seam, against a fake
// application on a private bus: the tree and its attributes read live and in
// bulk (with and without the cache, with stale cache links, over the bus or
// peer-to-peer), the focused element with and without Collection, writes,
// actions, hit tests and window hooks, and the faults of a peer that hangs
// or answers after the caller gave up.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <tuple>

#include "atspi_backend_fixture.h"
#include "platform/ax_vocabulary.h"

namespace handrel::testing {
namespace {

using namespace fake;
namespace ax = platform::ax;
using platform::AxError;
using Clock = std::chrono::steady_clock;

// A window with a form (GTK's shapes: a label that labels an entry, a check
// box, a slider, a table that manages its descendants, a menu bar whose menu
// is closed, a default button) and a dialog beside it.
std::vector<FakeObject> formTree() {
  // List order gives the child indexes that at() takes: under /win the menu bar is 0, the label 1,
  // the entry 2, the check box 3, the slider 4, the table 5 and the OK button 6, so at({0, 6}) is
  // /win/ok and at({0, 5, 1}) is /win/files/1. A new child of /win anywhere but at the end shifts
  // these paths in the tests below. Extents are global here, for nested objects too.
  return {
      {.path = "/win", .parent = kRoot, .role = role::kFrame, .name = "Main", .states = shown({state::kActive}),
       .interfaces = {"Component"}, .extents = {100, 50, 400, 300}},
      {.path = "/win/menus", .parent = "/win", .role = role::kMenuBar, .states = shown(),
       .interfaces = {"Component"}, .extents = {100, 50, 400, 20}},
      {.path = "/win/menus/file", .parent = "/win/menus", .role = role::kMenu, .name = "File", .states = shown(),
       .interfaces = {"Component", "Action"}, .extents = {100, 50, 40, 20}, .actions = {{"click"}}},
      {.path = "/win/menus/file/open", .parent = "/win/menus/file", .role = role::kMenuItem, .name = "Open",
       .states = {state::kEnabled}, .interfaces = {"Component", "Action"}, .extents = kUnmapped,
       .actions = {{"click"}}},
      {.path = "/win/label", .parent = "/win", .role = role::kLabel, .name = "Name:", .states = shown(),
       .interfaces = {"Component", "Text"}, .extents = {110, 80, 60, 20}, .text = "Name:",
       .relations = {{relation::kLabelFor, {"/win/name"}}}},
      {.path = "/win/name", .parent = "/win", .role = role::kEntry,
       .states = shown({state::kEditable, state::kFocusable, state::kFocused}),
       .interfaces = {"Component", "Text", "EditableText"}, .extents = {180, 80, 200, 20}, .text = "Ada",
       .attributes = {{"placeholder-text", "Your name"}}, .relations = {{relation::kLabelledBy, {"/win/label"}}}},
      {.path = "/win/bold", .parent = "/win", .role = role::kCheckBox, .name = "Bold",
       .states = shown({state::kChecked, state::kFocusable}), .interfaces = {"Component", "Action"},
       .extents = {110, 110, 80, 20}, .actions = {{"click"}}},
      {.path = "/win/zoom", .parent = "/win", .role = role::kSlider, .name = "Zoom",
       .states = shown({state::kFocusable}), .interfaces = {"Component", "Value"}, .extents = {110, 140, 200, 20},
       .value = 30, .minimum = 0, .maximum = 100, .increment = 1},
      {.path = "/win/files", .parent = "/win", .role = role::kTable, .name = "Files",
       .states = shown({state::kManagesDescendants}), .interfaces = {"Component", "Selection"},
       .extents = {110, 170, 300, 100}},
      {.path = "/win/files/0", .parent = "/win/files", .role = role::kTableCell, .name = "a.txt",
       .states = shown({state::kSelectable}), .interfaces = {"Component"}, .extents = {110, 170, 300, 20}},
      {.path = "/win/files/1", .parent = "/win/files", .role = role::kTableCell, .name = "b.txt",
       .states = shown({state::kSelectable}), .interfaces = {"Component"}, .extents = {110, 190, 300, 20}},
      {.path = "/win/ok", .parent = "/win", .role = role::kPushButton, .name = "OK",
       .states = shown({state::kFocusable, state::kIsDefault}), .interfaces = {"Component", "Action"},
       .extents = {400, 310, 80, 24}, .actions = {{"click"}}},
      {.path = "/find", .parent = kRoot, .role = role::kDialog, .name = "Find", .states = shown(),
       .interfaces = {"Component"}, .extents = {600, 100, 200, 100}},
      {.path = "/find/next", .parent = "/find", .role = role::kPushButton, .name = "Next",
       .states = shown({state::kFocusable}), .interfaces = {"Component", "Action"}, .extents = {700, 160, 80, 24},
       .actions = {{"click"}}},
  };
}

// The form tree as the seam reads it: role, subrole, title, value,
// placeholder, position, size, focused (errors: -25212 no value).
const std::vector<std::string> kRead = {ax::attribute::Role,     ax::attribute::Subrole,
                                        ax::attribute::Title,    ax::attribute::Value,
                                        ax::attribute::PlaceholderValue, ax::attribute::Position,
                                        ax::attribute::Size,     ax::attribute::Focused};
// One row per object, two spaces of indent per level, columns in the order of kRead: a change to
// either one needs the other. The check box's value 1 comes from kChecked, and the entry's last
// column is 1 because of kFocused. The Open item of the closed menu has kUnmapped extents, so its
// position and its size both read as no value.
const char* const kFormRead =
    "'AXWindow' 'AXStandardWindow' 'Main' error -25212 error -25212 (100,50) 400x300 0\n"
    "  'AXMenuBar' error -25212 '' error -25212 error -25212 (100,50) 400x20 0\n"
    "    'AXMenuBarItem' error -25212 'File' error -25212 error -25212 (100,50) 40x20 0\n"
    "      'AXMenuItem' error -25212 'Open' error -25212 error -25212 error -25212 error -25212 0\n"
    "  'AXStaticText' error -25212 'Name:' 'Name:' error -25212 (110,80) 60x20 0\n"
    "  'AXTextField' error -25212 '' 'Ada' 'Your name' (180,80) 200x20 1\n"
    "  'AXCheckBox' error -25212 'Bold' 1 error -25212 (110,110) 80x20 0\n"
    "  'AXSlider' error -25212 'Zoom' 30 error -25212 (110,140) 200x20 0\n"
    "  'AXTable' error -25212 'Files' error -25212 error -25212 (110,170) 300x100 0\n"
    "    'AXCell' error -25212 'a.txt' error -25212 error -25212 (110,170) 300x20 0\n"
    "    'AXCell' error -25212 'b.txt' error -25212 error -25212 (110,190) 300x20 0\n"
    "  'AXButton' error -25212 'OK' error -25212 error -25212 (400,310) 80x24 0\n"
    "'AXWindow' 'AXDialog' 'Find' error -25212 error -25212 (600,100) 200x100 0\n"
    "  'AXButton' error -25212 'Next' error -25212 error -25212 (700,160) 80x24 0\n";

// Stale cache links as GTK leaves them: an object listed under the parent it
// had before, and one at another object's index.
std::vector<FakeObject> withStaleCacheLinks(std::vector<FakeObject> tree) {
  for (auto& o : tree) {
    // With this link the cache shows six children of /win instead of seven, and two of /find
    // instead of one. The real parent stays as it was, so the tree expected from a read is still
    // kFormRead.
    if (o.path == "/win/ok") o.cacheParent = "/find", o.cacheIndex = 1;
    // The check box is really child 3 of /win; index 1 belongs to the label, so two entries claim
    // the same place and one place stays empty.
    if (o.path == "/win/bold") o.cacheIndex = 1;
  }
  return tree;
}

// How a test brackets its reads: with None it begins no bulk read, with Observation it begins one
// on the application, and with Search on a window, or on the application where the test does so.
enum class Walk { None, Observation, Search };

struct TreeCase {
  // Becomes the last part of the test's name, so it must be unique within the suite and hold just
  // letters, digits and underscores.
  const char* name;
  FakePeerOptions options;
  // Serves the form through withStaleCacheLinks; the expected text does not change with it.
  bool stale;
  Walk walk;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TreeCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

class AtspiTreeRead : public AtspiBackendTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(AtspiTreeRead, EveryWayOfReadingGivesTheSameTree) {
  const TreeCase& c = GetParam();
  serve(c.stale ? withStaleCacheLinks(formTree()) : formTree(), c.options);
  auto application = app();
  // Begun before the windows are listed, so that the first read of the children already belongs to
  // the observation.
  if (c.walk == Walk::Observation) ax().beginRead(application, platform::ReadPattern::Observation);
  auto windows = ax().copyAttribute(application, ax::attribute::Children);
  // Stops the test before std::get below, which throws when the value holds another type than an
  // element list.
  ASSERT_TRUE(windows.ok());
  std::string read;
  for (const auto& window : std::get<platform::ElementList>(windows.value)) {
    // A search is begun anew for each window, with no endRead in between. The form has two
    // windows, which is why two cache reads are expected below.
    if (c.walk == Walk::Search) ax().beginRead(window, platform::ReadPattern::Search);
    read += dump(ax(), window, kRead);
  }
  EXPECT_EQ(read, kFormRead);

  // The walk read what the cache holds instead of asking each object.
  bool bulk = c.walk != Walk::None && c.options.cache;
  // The cache is asked once per beginRead, not once per object: 1 for the application, 2 for /win
  // and /find. The case without a cache expects 1 as well, since the backend has to ask before it
  // learns that there is none.
  size_t walks = c.walk == Walk::Observation ? 1 : c.walk == Walk::Search ? 2 : 0;
  EXPECT_EQ(peer().count("", "Cache.GetItems"), walks);
  // These are the two objects that withStaleCacheLinks misplaces. In the stale cases the zero
  // counts therefore show that a wrong link is put right without reading the role or name from the
  // object itself.
  if (bulk) {
    EXPECT_EQ(peer().count("/win/ok", "Accessible.GetRole"), 0u);
    EXPECT_EQ(peer().count("/win/bold", "Accessible.Name"), 0u);
  }
  // Calls after the first go peer-to-peer when the application offers it.
  auto calls = peer().calls();
  // Without this the case over the bus would pass with no call made at all, since zero calls over
  // the peer connection is what it expects.
  ASSERT_FALSE(calls.empty());
  size_t overPeer = 0;
  for (const auto& call : calls) overPeer += call.overPeer ? 1 : 0;
  // More than half rather than all, because the calls that find the application and open the
  // direct connection still travel over the bus.
  if (c.options.peerToPeer) EXPECT_GT(overPeer, calls.size() / 2);
  else EXPECT_EQ(overPeer, 0u);
}

// This and overTheBus each change one option from its default, so a case that uses them differs
// from the plain one in that option alone.
FakePeerOptions noCache() {
  FakePeerOptions o;
  o.cache = false;
  return o;
}
FakePeerOptions overTheBus() {
  FakePeerOptions o;
  o.peerToPeer = false;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AtspiTreeRead,
    ::testing::Values(TreeCase{"live", {}, false, Walk::None},
                      TreeCase{"observation_from_the_cache", {}, false, Walk::Observation},
                      TreeCase{"observation_without_a_cache", noCache(), false, Walk::Observation},
                      TreeCase{"observation_with_stale_cache_links", {}, true, Walk::Observation},
                      TreeCase{"observation_over_the_bus", overTheBus(), false, Walk::Observation},
                      TreeCase{"search_from_the_cache", {}, false, Walk::Search},
                      TreeCase{"search_with_stale_cache_links", {}, true, Walk::Search}),
    [](const auto& info) { return std::string(info.param.name); });

// A browser's page, as Firefox and Chromium show one: sections of a heading,
// a paragraph with a link, a labelled entry, a check box, a slider and a
// button of a role beyond what a match rule can name; the later sections
// are scrolled out of view (real boxes, not SHOWING).
std::vector<FakeObject> pageTree(int sections, int shownSections) {
  std::vector<FakeObject> tree = {
      {.path = "/page", .parent = kRoot, .role = role::kFrame, .name = "Page", .states = shown({state::kActive}),
       .interfaces = {"Component"}, .extents = {0, 0, 800, 600}},
      {.path = "/page/doc", .parent = "/page", .role = 95, .name = "handrel page", .states = shown(),
       .interfaces = {"Component", "Text"}, .extents = {0, 80, 800, 520}},
  };
  // The button's role, 129, lies past the 128 bits a match rule has for roles. A bulk read by
  // rules must therefore learn this role in another way, and each section has one such object to
  // show that it does.
  constexpr uint32_t kSection = 85, kHeading = 83, kParagraph = 73, kLink = 88, kStatic = 116,
                     kPushButtonMenu = 129;
  // Sections count from 1, and the first shownSections of them are on screen: pageTree(12, 6)
  // shows 1 to 6 and hides 7 to 12.
  for (int k = 1; k <= sections; ++k) {
    std::string n = std::to_string(k), at = "/page/doc/s" + n;
    // Section 5 lies at 80 + 40 * 5 = 280, the y that the page test looks for in its sample row.
    // Section 12 ends at 580, still inside the 600 px frame, so the states alone tell a hidden
    // section from a shown one.
    int32_t y = 80 + 40 * k;
    // A hidden object keeps its extra states and kEnabled but lacks kSensitive, kShowing and
    // kVisible. A search that asks for shown objects alone would miss it, while a read of the
    // whole tree must still return it.
    auto states = [&](std::vector<uint32_t> extra = {}) {
      if (k <= shownSections) return shown(extra);
      extra.push_back(state::kEnabled);
      return extra;
    };
    // Everything in a section shares one y and a height of 20, so its objects differ in x and
    // width alone.
    auto box = [&](int32_t x, int32_t width) { return FakeBox{x, y, width, 20}; };
    // Twelve objects per section, seven of them direct children, each parent listed before its
    // children. The character U+FFFC in a text marks the place of an embedded child, such as the
    // link in the paragraph. Values vary with k so that a mix-up between sections shows in the
    // dump: every third entry holds text (3, 6, 9, 12), even check boxes are checked, and the
    // slider's value is k.
    std::vector<FakeObject> section = {
        {.path = at, .parent = "/page/doc", .role = kSection, .states = states(), .interfaces = {"Component", "Text"},
         .extents = box(0, 800), .text = "\uFFFC"},
        {.path = at + "/h", .parent = at, .role = kHeading, .name = "Section " + n, .states = states(),
         .interfaces = {"Component", "Text"}, .extents = box(0, 100), .text = "Section " + n},
        {.path = at + "/h/t", .parent = at + "/h", .role = kStatic, .name = "Section " + n, .states = states(),
         .interfaces = {"Component", "Text"}, .extents = box(0, 100), .text = "Section " + n},
        {.path = at + "/p", .parent = at, .role = kParagraph, .states = states(), .interfaces = {"Component", "Text"},
         .extents = box(100, 200), .text = "See \uFFFC"},
        {.path = at + "/p/t", .parent = at + "/p", .role = kStatic, .name = "See ", .states = states(),
         .interfaces = {"Component", "Text"}, .extents = box(100, 30), .text = "See "},
        {.path = at + "/p/a", .parent = at + "/p", .role = kLink, .name = "Link " + n,
         .states = states({state::kFocusable}), .interfaces = {"Component", "Text", "Action"},
         .extents = box(130, 60), .text = "Link " + n, .actions = {{"jump"}}},
        {.path = at + "/p/a/t", .parent = at + "/p/a", .role = kStatic, .name = "Link " + n, .states = states(),
         .interfaces = {"Component", "Text"}, .extents = box(130, 60), .text = "Link " + n},
        {.path = at + "/l", .parent = at, .role = role::kLabel, .name = "Note " + n, .states = states(),
         .interfaces = {"Component", "Text"}, .extents = box(300, 50), .text = "Note " + n,
         .relations = {{relation::kLabelFor, {at + "/e"}}}},
        {.path = at + "/e", .parent = at, .role = role::kEntry,
         .states = states({state::kEditable, state::kFocusable}), .interfaces = {"Component", "Text", "EditableText"},
         .extents = box(350, 120), .text = k % 3 ? "" : "typed " + n, .attributes = {{"placeholder-text", "note"}},
         .relations = {{relation::kLabelledBy, {at + "/l"}}}},
        {.path = at + "/c", .parent = at, .role = role::kCheckBox, .name = "Pick " + n,
         .states = states(k % 2 ? std::vector<uint32_t>{state::kFocusable}
                                : std::vector<uint32_t>{state::kFocusable, state::kChecked}),
         .interfaces = {"Component", "Action"}, .extents = box(480, 60), .actions = {{"click"}}},
        {.path = at + "/v", .parent = at, .role = role::kSlider, .name = "Level " + n, .states = states(),
         .interfaces = {"Component", "Value"}, .extents = box(540, 100), .value = double(k), .maximum = 100},
        {.path = at + "/m", .parent = at, .role = kPushButtonMenu, .name = "Menu " + n, .states = states(),
         .interfaces = {"Component", "Action"}, .extents = box(650, 60), .actions = {{"press"}}},
    };
    for (auto& o : section) tree.push_back(std::move(o));
  }
  return tree;
}

// TitleUIElement makes the read of an entry lead to a second object, its label, which the test
// below uses to check that the bulk read serves labels too. The sample row in that test follows
// this order of columns.
const std::vector<std::string> kPageRead = {
    ax::attribute::Role,  ax::attribute::Subrole, ax::attribute::Title,   ax::attribute::Description,
    ax::attribute::Value, ax::attribute::PlaceholderValue, ax::attribute::Position, ax::attribute::Size,
    ax::attribute::Enabled, ax::attribute::Focused, ax::attribute::TitleUIElement};

struct PageCase {
  const char* name;
  // Built by pageOptions in the cases below, so the cache never holds what lies under /page/doc.
  FakePeerOptions options;
  Walk walk;
  // Objects whose Parent property names another object: path → parent.
  std::vector<std::pair<std::string, std::string>> staleLinks = {};
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class AtspiPageRead : public AtspiBackendTest, public ::testing::WithParamInterface<PageCase> {};

// A page the cache leaves out is read with match rules where the toolkit
// offers Collection, level by level where it does not: the same tree and
// answers as live reads of every object, in either walk.
TEST_P(AtspiPageRead, ABulkReadOfAPageGivesWhatLiveReadsGive) {
  // The live text is made with default options and no beginRead, then compared with a bulk read of
  // the same page under the options of the case.
  const PageCase& c = GetParam();
  // Live reads of every object, the same whatever the options: read once.
  static const std::string live = [&] {
    // Runs once per process, in whichever case comes first, and borrows that case's fixture for
    // the time of the call. TearDown is called by hand because the test serves a second
    // application right after.
    serve(pageTree(12, 6));
    std::string read = dump(ax(), at({0}), kPageRead);
    TearDown();
    return read;
  }();
  auto tree = pageTree(12, 6);
  // Changes what the Parent property answers and nothing else. The live text was taken without
  // these links, so the bulk read has to arrive at the real tree in spite of them.
  for (auto& o : tree)
    for (const auto& [path, parent] : c.staleLinks)
      if (o.path == path) o.linkParent = parent;
  serve(std::move(tree), c.options);
  // Looked up before beginRead, so finding the window is not part of the bulk read.
  auto window = at({0});
  // The two patterns differ in their root as well: an observation covers the whole application, a
  // search starts at the window.
  ax().beginRead(c.walk == Walk::Observation ? app() : window,
                 c.walk == Walk::Observation ? platform::ReadPattern::Observation : platform::ReadPattern::Search);
  std::string bulk = dump(ax(), window, kPageRead);
  ax().endRead();
  EXPECT_EQ(bulk, live);
  // Guards against two texts that agree because both are wrong or empty. The row is section 5's
  // link: x 130, y 280, size 60x20, enabled 1 since the section is shown, and focused 0.
  EXPECT_NE(live.find("'AXLink' error -25212 'Link 5' '' 'Link 5' error -25212 (130,280) 60x20 1 0"),
            std::string::npos);
  // With Collection, the roles of the page's objects come from match rules,
  // not from each object; a label read again as an entry's title comes from
  // the bulk read too.
  if (c.options.collection) {
    EXPECT_EQ(peer().count("/page/doc/s5/p/a", "Accessible.GetRole"), 0u);
    EXPECT_GT(peer().count("/page", "Collection.GetMatches"), 0u);
    EXPECT_EQ(peer().count("/page/doc/s5/l", "Accessible.Name"), 0u);
  }
}

// The flags are positional, in the order cache, collection, peerToPeer. The document itself and
// its frame may still come from the cache; the sections below it are left out.
FakePeerOptions pageOptions(bool cache, bool collection, bool peerToPeer) {
  FakePeerOptions o;
  o.cache = cache;
  o.uncachedBelow = "/page/doc";
  o.collection = collection;
  o.peerToPeer = peerToPeer;
  return o;
}

// In the ancestor case the text of section 3's link names the paragraph as its parent: that comes
// earlier, so the order fits, but the paragraph would have three children instead of two and the
// link none. In the swapped case sections 9 and 10 keep seven children each, yet section 9's
// button would sit below section 10, which comes after it. One check, of order or of counts, would
// not catch both.
INSTANTIATE_TEST_SUITE_P(
    Ways, AtspiPageRead,
    ::testing::Values(
        PageCase{"observation_with_match_rules", pageOptions(true, true, true), Walk::Observation},
        PageCase{"search_with_match_rules", pageOptions(true, true, true), Walk::Search},
        // A link to an ancestor agrees with the order but not with the child
        // counts; two objects that name each other's parent keep the counts
        // but place an object below one that comes after it.
        PageCase{"search_with_a_link_to_an_ancestor", pageOptions(true, true, true), Walk::Search,
                 {{"/page/doc/s3/p/a/t", "/page/doc/s3/p"}}},
        PageCase{"search_with_swapped_links", pageOptions(true, true, true), Walk::Search,
                 {{"/page/doc/s9/m", "/page/doc/s10"}, {"/page/doc/s10/m", "/page/doc/s9"}}},
        PageCase{"observation_without_a_cache", pageOptions(false, true, true), Walk::Observation},
        PageCase{"search_over_the_bus", pageOptions(true, true, false), Walk::Search},
        PageCase{"observation_without_collection", pageOptions(true, false, true), Walk::Observation},
        PageCase{"search_without_collection", pageOptions(true, false, true), Walk::Search}),
    [](const auto& info) { return std::string(info.param.name); });

using AtspiBackend = AtspiBackendTest;

TEST_F(AtspiBackend, FindsTheApplicationOfThisProcessAndTheBusState) {
  serve(formTree());
  EXPECT_TRUE(ax().isProcessTrusted());
  auto application = app();
  EXPECT_EQ(read(ax(), application, ax::attribute::Role), "'AXApplication'");
  EXPECT_EQ(read(ax(), application, ax::attribute::Title), "'fake'");
  // Main is the focused window because of its kActive state; the arrow in the text stands for an
  // element, shown by its title.
  EXPECT_EQ(read(ax(), application, ax::attribute::FocusedWindow), "->'Main'");
  auto pid = ax().pid(at({0, 1}));
  EXPECT_TRUE(pid.ok());
  // The fake application runs inside the test process, so its pid is the test's own.
  EXPECT_EQ(pid.value, getpid());
  auto parent = ax().copyAttribute(at({0}), ax::attribute::Parent);
  ASSERT_TRUE(parent.ok());
  EXPECT_TRUE(ax().equal(std::get<platform::ElementRef>(parent.value), application));
  // An application element is handed out even for a pid that has no application on the bus; the
  // error comes with the first read. The offset keeps the pid clear of this process.
  EXPECT_EQ(read(ax(), ax().applicationElement(getpid() + 100000), ax::attribute::Role),
            "error " + std::to_string(static_cast<int>(AxError::InvalidUIElement)));
}

TEST_F(AtspiBackend, AccessibilitySwitchedOffIsNotTrusted) {
  FakePeerOptions options;
  options.accessibilityEnabled = false;
  // The application is served as usual, so the answer below comes from the accessibility switch
  // and not from an empty bus.
  serve(formTree(), options);
  EXPECT_FALSE(ax().isProcessTrusted());
}

// The focused element and the default button, through Collection where the
// toolkit offers it and by a walk of the objects shown where it does not
// (Qt 5 answers "no such object").
TEST_F(AtspiBackend, FindsTheFocusedElementAndDefaultButtonWithOrWithoutCollection) {
  for (bool collection : {true, false}) {
    SCOPED_TRACE(collection ? "with Collection" : "without Collection");
    FakePeerOptions options;
    options.collection = collection;
    // Matters in the round without Collection: this is the error the call then gets, and it must
    // lead to the walk instead of failing the read.
    options.missingInterfaceError = "org.freedesktop.DBus.Error.UnknownObject";
    serve(formTree(), options);
    auto focused = ax().copyAttribute(app(), ax::attribute::FocusedUIElement);
    ASSERT_TRUE(focused.ok()) << show(ax(), focused);
    // The entry is the one object of the form with kFocused, as the OK button is the one with
    // kIsDefault.
    EXPECT_TRUE(ax().equal(std::get<platform::ElementRef>(focused.value), at({0, 2})));
    EXPECT_EQ(read(ax(), at({0}), ax::attribute::DefaultButton), "->'OK'");
    // In both rounds the root is asked once for the two lookups together. Without Collection that
    // one call is refused and the walk takes over; asking again would raise the count.
    EXPECT_EQ(peer().count(kRoot, "Collection.GetMatches"), 1u);
    // Ends this round's application so that the next round can serve its own. GoogleTest calls
    // TearDown again after the body, so it must bear two calls in a row.
    TearDown();
  }
}

TEST_F(AtspiBackend, ReadsLabelsRoleNamesAndVisibleText) {
  serve(formTree());
  EXPECT_EQ(read(ax(), at({0, 2}), ax::attribute::TitleUIElement), "->'Name:'");
  // The check box has a name but no kLabelledBy relation, so it has no title element: its own name
  // is not offered as one.
  EXPECT_EQ(read(ax(), at({0, 3}), ax::attribute::TitleUIElement), "error -25212");
  EXPECT_EQ(read(ax(), at({0, 6}), ax::attribute::RoleDescription), "'role 43'");
  EXPECT_EQ(read(ax(), at({0, 3}), ax::attribute::Enabled), "1");
  // The entry's three characters fill its 200 px: all are shown.
  auto range = ax().copyAttribute(at({0, 2}), ax::attribute::VisibleCharacterRange);
  ASSERT_TRUE(range.ok());
  EXPECT_EQ(std::get<Range>(range.value).location, 0);
  EXPECT_EQ(std::get<Range>(range.value).length, 3);
}

TEST_F(AtspiBackend, WritesTextValuesFocusAndSelection) {
  serve(formTree());
  auto name = at({0, 2}), bold = at({0, 3}), zoom = at({0, 4}), cell = at({0, 5, 1}), ok = at({0, 6});
  struct Settable {
    platform::ElementRef element;
    const char* attribute;
    bool settable;
  };
  // What decides is what the object offers: the entry has EditableText, the slider Value and the
  // check box kFocusable, and the cell is kSelectable in a table with Selection. The OK button has
  // Action and kFocusable, so neither its value nor its selection can be set.
  for (const auto& s : {Settable{name, ax::attribute::Value, true}, Settable{zoom, ax::attribute::Value, true},
                        Settable{ok, ax::attribute::Value, false}, Settable{bold, ax::attribute::Focused, true},
                        Settable{cell, ax::attribute::Selected, true}, Settable{ok, ax::attribute::Selected, false}}) {
    SCOPED_TRACE(read(ax(), s.element, ax::attribute::Title) + " " + s.attribute);
    auto answer = ax().isAttributeSettable(s.element, s.attribute);
    // "Not settable" is an answer and not an error: the call succeeds and the value is false.
    EXPECT_TRUE(answer.ok());
    EXPECT_EQ(answer.value, s.settable);
  }

  EXPECT_EQ(ax().setAttribute(name, ax::attribute::Value, std::string("Grace")), AxError::Success);
  // Looks at the fake's own object, then reads through the backend, so a write that reports
  // success without reaching the application fails here.
  EXPECT_EQ(peer().object("/win/name").text, "Grace");
  EXPECT_EQ(read(ax(), name, ax::attribute::Value), "'Grace'");
  EXPECT_EQ(ax().setAttribute(zoom, ax::attribute::Value, platform::Number{55, false}), AxError::Success);
  // A string is taken for a numeric value if it parses as a number. 60.5 has an exact binary form,
  // so the comparison below needs no tolerance.
  EXPECT_EQ(ax().setAttribute(zoom, ax::attribute::Value, std::string("60.5")), AxError::Success);
  EXPECT_EQ(peer().object("/win/zoom").value, 60.5);
  // Two refusals to keep apart: a slider takes values, but "more" is not a number, so the argument
  // is at fault; the button below takes no value at all, so the attribute is.
  EXPECT_EQ(ax().setAttribute(zoom, ax::attribute::Value, std::string("more")), AxError::IllegalArgument);
  EXPECT_EQ(ax().setAttribute(ok, ax::attribute::Value, std::string("x")), AxError::AttributeUnsupported);

  EXPECT_EQ(ax().setAttribute(bold, ax::attribute::Focused, platform::Number{1, true}), AxError::Success);
  EXPECT_TRUE(peer().object("/win/bold").has(state::kFocused));
  // Focus moves rather than spreads: the entry held it when the form was served and must have lost
  // it.
  EXPECT_FALSE(peer().object("/win/name").has(state::kFocused));
  EXPECT_EQ(read(ax(), bold, ax::attribute::Focused), "1");

  EXPECT_EQ(ax().setAttribute(cell, ax::attribute::Selected, platform::Number{1, true}), AxError::Success);
  EXPECT_TRUE(peer().object("/win/files/1").has(state::kSelected));
  // A cell is selected through its parent: the call goes to the table's Selection interface, not
  // to the cell.
  EXPECT_EQ(peer().count("/win/files", "Selection.SelectChild"), 1u);
}

TEST_F(AtspiBackend, PressesThroughTheActionInterface) {
  serve(formTree());
  auto ok = at({0, 6}), bold = at({0, 3});
  auto names = ax().actionNames(ok);
  ASSERT_TRUE(names.ok());
  // The toolkit calls this action "click"; callers get the platform's name for it.
  EXPECT_EQ(names.value, platform::StringList{ax::action::Press});
  EXPECT_EQ(ax().performAction(ok, ax::action::Press), AxError::Success);
  ASSERT_EQ(peer().count("/win/ok", "Action.DoAction"), 1u);
  // Relies on DoAction being the last call made, so nothing that talks to the application may
  // stand between the press and this line. The argument is the index of the action, 0 for the
  // button's single one.
  EXPECT_EQ(peer().calls().back().args, "(0,)");
  EXPECT_EQ(ax().performAction(ok, "AXShowMenu"), AxError::ActionUnsupported);

  EXPECT_EQ(ax().performAction(bold, ax::action::Press), AxError::Success);
  // The box starts out checked, so one press clears it, and the value read afterwards is 0 instead
  // of the 1 in kFormRead.
  EXPECT_FALSE(peer().object("/win/bold").has(state::kChecked));
  EXPECT_EQ(read(ax(), bold, ax::attribute::Value), "0");
}

TEST_F(AtspiBackend, FindsTheDeepestElementAtAPoint) {
  linux_desktop::WindowManagerHooks hooks;
  // Answers for any point, even one outside both windows. The windows do not overlap in x (Main
  // ends at 500, Find begins at 600), so one comparison is enough, and the rectangles equal the
  // extents of /win and /find.
  hooks.windowAt = [](Point p) -> std::optional<linux_desktop::WindowManagerHooks::WindowHit> {
    if (p.x >= 600) return linux_desktop::WindowManagerHooks::WindowHit{getpid(), Rect{600, 100, 200, 100}};
    return linux_desktop::WindowManagerHooks::WindowHit{getpid(), Rect{100, 50, 400, 300}};
  };
  serve(formTree(), {}, {}, hooks);
  struct Hit {
    float x, y;
    const char* title;  // "" for none
  };
  for (bool systemWide : {false, true}) {
    auto root = systemWide ? ax().systemWideElement() : app();
    // (410,320) is in the OK button, which spans 400 to 480 and 310 to 334. (200,180) is in the
    // first row, above the second one's start at 190. (300,300) lies below the table, which ends
    // at 270, and in no other child, so the window itself is found. (120,55) is in the File menu,
    // whose closed item has no box to hit.
    for (const auto& hit : {Hit{410, 320, "'OK'"}, Hit{200, 180, "'a.txt'"}, Hit{300, 300, "'Main'"},
                            Hit{710, 170, "'Next'"}, Hit{120, 55, "'File'"}}) {
      SCOPED_TRACE(std::to_string(hit.x) + "," + std::to_string(hit.y) + (systemWide ? " system-wide" : ""));
      auto found = ax().elementAtPosition(root, hit.x, hit.y);
      ASSERT_TRUE(found.ok());
      EXPECT_EQ(read(ax(), found.value, ax::attribute::Title), hit.title);
    }
  }
  // The hook still names Main for this point, but the window starts at (100,50), so nothing
  // contains it and the answer is no value.
  EXPECT_EQ(ax().elementAtPosition(app(), 10, 10).error, AxError::NoValue);
}

// The form as a Wayland toolkit gives it: every extent relative to its
// window's surface, which the compositor shows at the window's place; and
// two more windows: one the compositor cannot place, one whose toolkit gives
// global extents itself (X11 under Xwayland).
std::vector<FakeObject> surfaceTree() {
  auto tree = formTree();
  for (auto& o : tree) {
    // A prefix test that picks the window an object belongs to. It covers the form alone, since
    // the two extra windows are added after the loop and keep their extents.
    bool inFind = o.path.rfind("/find", 0) == 0;
    // kUnmapped is a marker and not a place; moving it would turn it into an ordinary position,
    // and the closed menu's item would then seem to have one.
    if (o.extents.x == kUnmapped.x) continue;
    // The OK button goes from (400,310) to (300,260); adding Main's origin (100,50) must give the
    // global place back.
    o.extents.x -= inFind ? 600 : 100;
    o.extents.y -= inFind ? 100 : 50;
  }
  // Its frame starts at (0,0), as Main and Find do after the shift, but the hook in the test has
  // no origin for this title.
  tree.push_back({.path = "/lost", .parent = kRoot, .role = role::kFrame, .name = "Lost", .states = shown(),
                  .interfaces = {"Component"}, .extents = {0, 0, 300, 200}});
  tree.push_back({.path = "/lost/go", .parent = "/lost", .role = role::kPushButton, .name = "Go",
                  .states = shown(), .interfaces = {"Component", "Action"}, .extents = {10, 10, 40, 20}});
  // This frame starts at (900,500), so its extents are global already and its button must be read
  // at (910,510) unchanged.
  tree.push_back({.path = "/x11", .parent = kRoot, .role = role::kFrame, .name = "X11", .states = shown(),
                  .interfaces = {"Component"}, .extents = {900, 500, 300, 200}});
  tree.push_back({.path = "/x11/go", .parent = "/x11", .role = role::kPushButton, .name = "Go",
                  .states = shown(), .interfaces = {"Component", "Action"}, .extents = {910, 510, 40, 20}});
  return tree;
}

TEST_F(AtspiBackend, ExtentsRelativeToTheSurfaceAreMovedWhereTheCompositorShowsIt) {
  // Collects titles over all three rounds without being cleared, so the check for X11 at the end
  // of a round covers the earlier rounds too.
  std::vector<std::string> placed;
  linux_desktop::WindowManagerHooks hooks;
  hooks.surfaceOrigin = [&](int32_t pid, const std::string& title, Size size) -> std::optional<Point> {
    placed.push_back(title);
    if (pid != getpid()) return std::nullopt;
    // Title and size together identify a surface, since the toolkit cannot tell where it is. The
    // size has to be the window's own, unaffected by the missing position.
    if (title == "Main" && size == Size{400, 300}) return Point{100, 50};
    if (title == "Find" && size == Size{200, 100}) return Point{600, 100};
    if (title == "X11") return Point{5000, 5000};  // never asked: its extents are global
    return std::nullopt;
  };
  hooks.windowAt = [](Point p) -> std::optional<linux_desktop::WindowManagerHooks::WindowHit> {
    if (p.x >= 600) return linux_desktop::WindowManagerHooks::WindowHit{getpid(), Rect{600, 100, 200, 100}};
    return linux_desktop::WindowManagerHooks::WindowHit{getpid(), Rect{100, 50, 400, 300}};
  };
  // Compares with the global frame, so the 7 expected below also shows that the frame was moved
  // before the matcher saw it; a frame left at (0,0) would give 0, meaning no window.
  auto matcher = [](int32_t, Rect frame, const std::string&) -> uint32_t {
    return frame == Rect{100, 50, 400, 300} ? 7 : 0;
  };
  for (Walk walk : {Walk::None, Walk::Observation, Walk::Search}) {
    SCOPED_TRACE(static_cast<int>(walk));
    serve(surfaceTree(), {}, matcher, hooks);
    auto application = app();
    if (walk == Walk::Observation) ax().beginRead(application, platform::ReadPattern::Observation);
    // Here a search is begun on the application rather than on a window, so one beginRead covers
    // all four windows.
    if (walk == Walk::Search) ax().beginRead(application, platform::ReadPattern::Search);
    // The same text as for the form with global extents, so moving the origins must undo
    // surfaceTree exactly, in live and in bulk reads.
    EXPECT_EQ(dump(ax(), at({0}), kRead) + dump(ax(), at({1}), kRead), kFormRead);
    EXPECT_EQ(read(ax(), at({2, 0}), ax::attribute::Position), "error -25212");  // its window is not placed
    // A size does not depend on where the surface is, so it is still answered when the position is
    // not.
    EXPECT_EQ(read(ax(), at({2, 0}), ax::attribute::Size), "40x20");
    EXPECT_EQ(read(ax(), at({3, 0}), ax::attribute::Position), "(910,510)");
    // Also reached in the round that began no read, where it must do no harm. The window numbers
    // and hit tests below are therefore asked outside any bulk read.
    ax().endRead();
    EXPECT_EQ(ax().windowNumber(at({0})).value, 7u);
    // The points are global, so they have to be brought to the surface first: (410,320) is
    // (310,270) on Main's surface, inside the button at (300,260). The first entry spells out
    // std::tuple so that the bare brace lists after it take its type.
    for (const auto& [x, y, title] : {std::tuple{410.f, 320.f, "'OK'"}, {200.f, 180.f, "'a.txt'"},
                                      {710.f, 170.f, "'Next'"}, {120.f, 55.f, "'File'"}}) {
      auto found = ax().elementAtPosition(ax().systemWideElement(), x, y);
      ASSERT_TRUE(found.ok());
      EXPECT_EQ(read(ax(), found.value, ax::attribute::Title), title);
    }
    EXPECT_EQ(std::count(placed.begin(), placed.end(), "X11"), 0);
    TearDown();
  }
}

TEST_F(AtspiBackend, WindowsAreMatchedRaisedAndMovedThroughTheWindowManager) {
  // A log in order of arrival, compared as a whole at the end: a hook called twice, out of turn or
  // for the wrong window changes it.
  std::vector<std::string> asked;
  linux_desktop::WindowManagerHooks hooks;
  hooks.raiseWindow = [&](uint32_t window) {
    asked.push_back("raise " + std::to_string(window));
    return true;
  };
  // Position and size are optional so that one can be changed without the other; the log adds a
  // part for whichever is set, and shows that setting one does not send the other along.
  hooks.moveWindow = [&](uint32_t window, std::optional<Point> position, std::optional<Size> size) {
    asked.push_back("move " + std::to_string(window) + (position ? " to " + std::to_string(int(position->x)) : "") +
                    (size ? " size " + std::to_string(int(size->width)) : ""));
    return true;
  };
  // Main is matched by its frame and Find by its title, so both pieces of information have to
  // reach the matcher. 0 stands for no match.
  auto matcher = [](int32_t pid, Rect frame, const std::string& title) -> uint32_t {
    if (pid != getpid()) return 0;
    if (frame == Rect{100, 50, 400, 300}) return 7;
    return title == "Find" ? 8 : 0;
  };
  serve(formTree(), {}, matcher, hooks);
  auto main = at({0}), find = at({1}), ok = at({0, 6});
  EXPECT_EQ(ax().windowNumber(main).value, 7u);
  EXPECT_EQ(ax().windowNumber(find).value, 8u);
  // The button is not a window, so it has no window number, and raising it is refused further
  // down.
  EXPECT_FALSE(ax().windowNumber(ok).ok());
  auto names = ax().actionNames(main);
  ASSERT_TRUE(names.ok());
  // The frame offers no Action interface; Raise is there because the window manager can do it.
  EXPECT_EQ(names.value, platform::StringList{ax::action::Raise});
  EXPECT_EQ(ax().performAction(find, ax::action::Raise), AxError::Success);
  EXPECT_EQ(ax().setAttribute(main, ax::attribute::Position, Point{20, 30}), AxError::Success);
  EXPECT_EQ(ax().setAttribute(main, ax::attribute::Size, Size{640, 480}), AxError::Success);
  EXPECT_EQ(ax().performAction(ok, ax::action::Raise), AxError::ActionUnsupported);
  // The log has three entries although four requests changed or raised something: the refused
  // raise of the button must not reach the hook.
  EXPECT_EQ(asked, (std::vector<std::string>{"raise 8", "move 7 to 20", "move 7 size 640"}));
}

// A peer that never answers one kind of call: that read fails as
// CannotComplete once the messaging timeout has passed (not the 6-s default),
// and the next read is answered.
TEST_F(AtspiBackend, AHangingCallEndsAtTheTimeoutAndTheNextCallIsAnswered) {
  struct Hang {
    const char* attribute;
    const char* call;  // the call that hangs
    const char* answer;
  };
  for (const auto& h : {Hang{ax::attribute::Position, "Component.GetExtents", "(400,310)"},
                        Hang{ax::attribute::Role, "Accessible.GetRole", "'AXButton'"},
                        Hang{ax::attribute::Title, "Accessible.Name", "'OK'"}}) {
    SCOPED_TRACE(h.call);
    serve(formTree());
    // Set before the button is looked up, because an element keeps the timeout that holds when it
    // is fetched.
    ASSERT_EQ(ax().setMessagingTimeout(ax().systemWideElement(), 0.3f), AxError::Success);
    auto ok = at({0, 6});
    // Made to hang after the lookup, so that at() itself is not caught by it.
    peer().hang("/win/ok", h.call);
    auto start = Clock::now();
    auto answer = ax().copyAttribute(ok, h.attribute);
    auto waited = Clock::now() - start;
    EXPECT_EQ(answer.error, AxError::CannotComplete) << show(ax(), answer);
    // Shows that the call was really waited for and not refused at once; it is a little under 300
    // ms to leave room for the clock.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(4));  // far below the default of 6 s
    // A call of another kind to the same object, while the first kind still hangs: one lost reply
    // must not block the connection.
    EXPECT_EQ(read(ax(), ok, ax::attribute::Description), "''");
    peer().answerNormally();
    // The failure must not be remembered: once the peer answers again, the same element gives its
    // real value.
    EXPECT_EQ(read(ax(), ok, h.attribute), h.answer);
    TearDown();
  }
}

// A cache that never answers: the walk asks it once, waits out that call's
// timeout and reads every object live.
TEST_F(AtspiBackend, AWalkOverAHangingCacheReadsTheObjectsLive) {
  serve(formTree());
  // Set before the walk begins, so that its first request to the cache is the one that hangs.
  peer().hang("", "Cache.GetItems");
  auto application = app();
  // A short timeout, since the test has to sit through it once; every object is read live
  // afterwards.
  ASSERT_EQ(ax().setMessagingTimeout(application, 0.5f), AxError::Success);
  ax().beginRead(application, platform::ReadPattern::Observation);
  auto windows = ax().copyAttribute(application, ax::attribute::Children);
  ASSERT_TRUE(windows.ok());
  std::string read;
  for (const auto& window : std::get<platform::ElementList>(windows.value)) read += dump(ax(), window, kRead);
  EXPECT_EQ(read, kFormRead);
  // Asking again for each object would cost a further timeout every time, so one failure has to
  // settle it for the whole walk.
  EXPECT_EQ(peer().count("", "Cache.GetItems"), 1u);
}

// A reply that comes after its caller gave up arrives while a later call of
// the same kind waits: the later call must take its own reply.
TEST_F(AtspiBackend, ALateReplyIsNotTakenForTheAnswerOfALaterCall) {
  struct Late {
    const char* attribute;
    const char* call;
    const char* secondAnswer;
  };
  for (const auto& l : {Late{ax::attribute::Title, "Accessible.Name", "'Bold'"},
                        Late{ax::attribute::Role, "Accessible.GetRole", "'AXCheckBox'"}}) {
    SCOPED_TRACE(l.call);
    serve(formTree());
    // An element keeps the timeout in force when it is fetched, so the order of these four lines
    // gives the two buttons different patience. Fetching both first would give them the same one.
    ax().setMessagingTimeout(ax().systemWideElement(), 0.2f);
    auto ok = at({0, 6});  // its calls give up after 0.2 s
    ax().setMessagingTimeout(ax().systemWideElement(), 5);
    auto bold = at({0, 3});  // its calls wait up to 5 s
    // Longer than the first element's 0.2 s and well under the second one's 5 s. The first call
    // gives up at about 0.2 s and the second starts then; the first one's reply leaves at 0.8 s,
    // while the second still waits.
    constexpr int kLateMs = 800;
    peer().delay("/win/ok", l.call, kLateMs);
    peer().delay("/win/bold", l.call, kLateMs);
    EXPECT_EQ(ax().copyAttribute(ok, l.attribute).error, AxError::CannotComplete);
    // The OK button's reply is sent while this call waits for its own.
    EXPECT_EQ(read(ax(), bold, l.attribute), l.secondAnswer);
    peer().answerNormally();
    // A second read without delay: a reply left over from before must not shift the answers by
    // one.
    EXPECT_EQ(read(ax(), bold, l.attribute), l.secondAnswer);
    TearDown();
  }
}

}  // namespace
}  // namespace handrel::testing
