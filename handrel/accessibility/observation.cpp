/*
 * Reads an application's accessibility tree into a flat list of JSON records and, when asked, a
 * matching list of element references for later commands. axTree picks the roots and feeds them
 * one after another to a single TreeWalk, so numbering, the element cap and the time budget run on
 * across windows and the menu bar. The walk decides visibility and descent, while record builds
 * the entry. The results are moved out at the end, once the last root has been walked.
 */
#include "accessibility/observation.h"

#include <cmath>
#include <optional>

#include "accessibility/roles.h"
#include "common/attributes.h"
#include "common/content_hidden.h"

namespace handrel {
namespace {

using platform::ElementList;
using platform::ElementRef;

// Roots have depth 0, so depths 0 to 40 are visited. Going deeper ends that branch without setting
// the cut flag.
constexpr int kMaxDepth = 40;

// Holds the state shared by the walks of one observation: the two result lists, which grow
// together, the start time and the cut flag.
class TreeWalk {
 public:
  TreeWalk(Context& context, int64_t maxElems, int64_t maxValue, double budget)
      : ax_(context.platform.accessibility),
        clock_(context.platform.clock),
        state_(context.state),
        maxElems_(maxElems),
        maxValue_(maxValue),
        budget_(budget),
        start_(clock_.monotonicNow()) {}

  // Visits one element, then its children, so a parent is numbered before its descendants. `clip`
  // is the visible part of the nearest clipping scroll area, and `menuIndex` is set only for
  // direct children of a menu bar.
  void walk(const ElementRef& element, int depth, bool inMenu, std::optional<int64_t> menuIndex,
            std::optional<Rect> clip) {
    // Once a limit is reached, the remaining siblings and roots return here too, since the record
    // count and elapsed time do not shrink. The cap counts kept records, not visited elements.
    if (static_cast<int64_t>(elements_.size()) >= maxElems_ || clock_.monotonicNow() - start_ > budget_) {
      cut_ = true;
      return;
    }
    if (depth > kMaxDepth) return;

    std::string role = ax::str(ax_, element, ax::attribute::Role);
    std::optional<Rect> frame = ax::frame(ax_, element);
    std::optional<Rect> visible;
    // With a scroll area spanning y 100 to 300 and a row spanning 280 to 320, the visible part is
    // 280 to 300, so the row's box is 20 high.
    if (frame) visible = clip ? frame->intersection(*clip) : *frame;

    std::optional<bool> selected;
    // Failing this test costs an element its record but not its children: they are still walked,
    // because an unlisted container may hold listed elements.
    if (visible && !visible->null && visible->width > 0 && visible->height > 0 && keepRoles().count(role))
      selected = record(element, role, *visible, inMenu, menuIndex);

    if (role == ax::role::MenuBarItem) {
      // record has already read the attribute for a recorded item; this read covers items that
      // were skipped as invisible or without a frame.
      if (!selected) selected = ax::boolAttr(ax_, element, ax::attribute::Selected);
      if (selected != true) return;  // only an open menu is walked
    }

    ElementList kids = ax::children(ax_, element, role);
    // Scroll areas narrow the clip for their subtree; other roles pass the inherited one on
    // unchanged.
    std::optional<Rect> childClip = clip;
    if (role == ax::role::ScrollArea && visible && !visible->null) childClip = visible;
    bool isMenuBar = role == ax::role::MenuBar;
    for (size_t k = 0; k < kids.size(); ++k)
      walk(kids[k], depth + 1, inMenu || isMenuBar,
           isMenuBar ? std::optional<int64_t>(static_cast<int64_t>(k)) : std::nullopt, childClip);
  }

  bool cut() const { return cut_; }
  double elapsed() const { return clock_.monotonicNow() - start_; }
  Json takeRecords() { return std::move(records_); }
  std::vector<ElementRef> takeElements() { return std::move(elements_); }

 private:
  // Builds the record of an element that passed the visibility and role
  // tests and keeps it when it has something to show. Returns "AXSelected".
  std::optional<bool> record(const ElementRef& element, const std::string& role, const Rect& visible, bool inMenu,
                             std::optional<int64_t> menuIndex) {
    std::string title = ax::str(ax_, element, ax::attribute::Title);
    std::string desc = ax::str(ax_, element, ax::attribute::Description);
    std::string placeholder = ax::str(ax_, element, ax::attribute::PlaceholderValue);
    // The number is the list size before the append, so record i always describes elements_[i]. A
    // rejected record leaves no gap, as the next one takes the same number.
    Json r = {{"i", elements_.size()},
              {"role", role},
              {"subrole", ax::str(ax_, element, ax::attribute::Subrole)},
              {"title", title},
              {"desc", desc},
              {"box", Json::array({visible.x, visible.y, visible.width, visible.height})}};
    // Must come before the text test below, which reads "value" from the record as a string.
    r.update(ax::valueSlice(ax_, element, role, maxValue_, textRoles()));
    if (!placeholder.empty()) r["placeholder"] = placeholder;
    // Flags are written only when they differ from the usual state, so an unreadable attribute
    // leaves its key out.
    if (ax::boolAttr(ax_, element, ax::attribute::Enabled) == false) r["disabled"] = true;
    if (ax::boolAttr(ax_, element, ax::attribute::Focused) == true) r["focused"] = true;
    std::optional<bool> selected = ax::boolAttr(ax_, element, ax::attribute::Selected);
    if (selected == true) r["selected"] = true;
    if (inMenu && role == ax::role::MenuBarItem && menuIndex) r["menu_index"] = *menuIndex;

    bool hasText = !title.empty() || !desc.empty() || !r["value"].get_ref<const std::string&>().empty() ||
                   !placeholder.empty();
    if (hasText || isAlwaysKeptRole(role)) {
      // Both lists must grow together, or the reported numbers would point at the wrong elements.
      records_.push_back(std::move(r));
      elements_.push_back(element);
    }
    return selected.value_or(false);
  }

  platform::Accessibility& ax_;
  platform::Clock& clock_;
  const HelperState& state_;
  const int64_t maxElems_, maxValue_;
  const double budget_;
  // Initialized from clock_, so it must stay declared after it.
  const double start_;
  Json records_ = Json::array();
  std::vector<ElementRef> elements_;
  bool cut_ = false;
};

}  // namespace

Json axTree(Context& context, int32_t pid, int64_t maxElems, int64_t maxValue, double budget, bool store) {
  auto& ax = context.platform.accessibility;
  TreeWalk walk(context, maxElems, maxValue, budget);
  ElementRef app = ax.applicationElement(pid);
  // Set before the first attribute read of the application, so that the reads below come after it.
  ax.setMessagingTimeout(app, ax::kObservationTimeout);
  ax::ReadScope readScope(ax, app, platform::ReadPattern::Observation);

  ElementList windows = ax::elementListAttr(ax, app, ax::attribute::Windows).value_or(ElementList{});
  ElementList roots;
  ElementRef primary = ax::elementAttr(ax, app, ax::attribute::FocusedWindow);
  if (!primary) primary = ax::elementAttr(ax, app, ax::attribute::MainWindow);
  if (!primary && !windows.empty()) primary = windows.front();
  // The primary window goes first and so gets the lowest numbers and the first share of the
  // limits.
  if (primary) roots.push_back(primary);
  // The equality test keeps the primary window from being walked twice when it is also in the
  // window list.
  for (const auto& window : windows)
    if (!ax::containsEqual(ax, roots, window) &&
        ax::str(ax, window, ax::attribute::Subrole) != ax::subrole::StandardWindow)
      roots.push_back(window);

  for (const auto& root : roots) walk.walk(root, 0, false, std::nullopt, std::nullopt);
  if (ElementRef menuBar = ax::elementAttr(ax, app, ax::attribute::MenuBar))
    walk.walk(menuBar, 0, true, std::nullopt, std::nullopt);

  // Without `store` the earlier snapshot stays, and so do the numbers that refer to it.
  if (store) context.state.snapshot = walk.takeElements();
  // Assigned key by key: an initializer list would copy every record.
  Json reply = Json::object();
  reply["elements"] = walk.takeRecords();
  reply["cut"] = walk.cut();
  // Fractions are dropped: 0.0129 seconds is reported as 12.
  reply["ms"] = static_cast<int64_t>(std::trunc(walk.elapsed() * 1000));
  noteContentHidden(context, pid, reply);
  return reply;
}

}  // namespace handrel
