/*
 * Walks an accessibility tree depth-first from one root, tests each element and builds a Json
 * record for each reported match. findElements settles the root and the options, then drives one
 * Search object, whose clock, match count and limit are shared by the walk of the root and that of
 * the menu bar. Records and elements grow in step, so the "h" of a record is the position of its
 * element in the list that finally replaces `found`, where later commands look it up.
 */
#include "accessibility/element_search.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "accessibility/ax_window.h"
#include "accessibility/numbering.h"
#include "common/attributes.h"
#include "common/content_hidden.h"
#include "text/utf16.h"
#include "wire/errors.h"

namespace handrel {
namespace {

constexpr int kDepthLimit = 40;
constexpr double kBudgetSeconds = 5.0;
constexpr int64_t kDefaultMax = 50;
constexpr int64_t kValueLimit = 4000;  // UTF-16 units of "value" in a record

// Asking for at least one of these roles is what brings the menu bar into a search.
const std::set<std::string> kMenuRoles = {ax::role::MenuItem, ax::role::MenuBarItem, ax::role::Menu};

// Case-folded, composed text, so that case-insensitive containment is plain
// substring search. ASCII text, the common case, folds by itself.
std::string folded(const std::string& text) {
  // The cast matters: where char is signed, bytes from 0x80 up are negative and would pass as
  // ASCII.
  if (std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
    std::string lower = text;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return lower;
  }
  utf8proc_uint8_t* out = nullptr;
  // Folding can change the length: "Straße" becomes "strasse", so a search for "STRASSE" finds it.
  auto options = static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_COMPOSE | UTF8PROC_STABLE);
  utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                   &out, options);
  if (n < 0) return text;  // not valid UTF-8: compare as it is
  std::string result(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  // utf8proc_map allocates the output with malloc and leaves it to the caller to free.
  std::free(out);
  return result;
}

// The request with its defaults applied. `foldedName` must be set along with `name`: matches tests
// `name` for being empty but searches for `foldedName`, folded once rather than for every label.
struct Options {
  std::set<std::string> roles;
  std::string name, foldedName;
  bool exact = false;
  std::string automationId;
  int64_t max = kDefaultMax;
};

// The state of one search. The time budget starts at construction and covers all visits together.
// takeElements empties the list that numbers the records, so it must come after the last visit.
class Search {
 public:
  Search(Context& context, Options options)
      : context_(context), ax_(context.platform.accessibility), options_(std::move(options)) {
    start_ = context.platform.clock.monotonicNow();
  }

  void visit(const platform::ElementRef& element, int depth) {
    // Tested before the element is read: depth 40 is still visited, 41 is not. Once the time is
    // up, every visit still pending returns at once and the matches so far stand. The clock is not
    // looked at during a read, so a slow one can overrun the budget.
    if (depth > kDepthLimit || context_.platform.clock.monotonicNow() - start_ > kBudgetSeconds) return;
    std::string role = ax::str(ax_, element, ax::attribute::Role);
    std::string title = ax::str(ax_, element, ax::attribute::Title);
    std::string desc = ax::str(ax_, element, ax::attribute::Description);
    // Depth 0 is the search root, which is never tested. The menu bar is entered at depth 1 and so
    // can match itself.
    if (depth >= 1 && matches(element, role, title, desc)) {
      ++total_;
      // Matches past the limit are still counted: 70 matches with a limit of 50 give 50 records
      // and a "total" of 70.
      if (static_cast<int64_t>(elements_.size()) < options_.max) {
        // Must run before the element is appended, because record takes the current list size as
        // "h"; the first match gets 0.
        records_.push_back(record(element, role, title, desc));
        elements_.push_back(element);
      }
    }
    // Children are walked whether or not their parent matched, so nested matches are reported too,
    // after the parent.
    for (const auto& child : ax::children(ax_, element, role)) visit(child, depth + 1);
  }

  Json reply() const { return Json{{"elements", records_}, {"total", total_}}; }
  platform::ElementList takeElements() { return std::move(elements_); }

 private:
  bool matches(const platform::ElementRef& element, const std::string& role, const std::string& title,
               const std::string& desc) {
    if (!options_.roles.empty() && !options_.roles.count(role)) return false;
    // With an identifier given, the name is ignored, but the role test above still applies.
    if (!options_.automationId.empty())
      return ax::str(ax_, element, ax::attribute::Identifier) == options_.automationId;
    if (options_.name.empty()) return true;
    std::vector<std::string> labels = {title, desc, ax::str(ax_, element, ax::attribute::PlaceholderValue)};
    if (role == ax::role::StaticText) labels.push_back(ax::str(ax_, element, ax::attribute::Value));
    // Such a control may be labelled by a separate element, whose text can sit in its title or its
    // value.
    if (platform::ax::isTitleBearingRole(role)) {
      if (auto titleElement = ax::elementAttr(ax_, element, ax::attribute::TitleUIElement)) {
        labels.push_back(ax::str(ax_, titleElement, ax::attribute::Title));
        labels.push_back(ax::str(ax_, titleElement, ax::attribute::Value));
      }
    }
    for (const auto& label : labels) {
      if (label.empty()) continue;
      // Exact matching is also case-sensitive: "save" does not match "Save" there, while the
      // default mode finds it in both "Save" and "Save As".
      if (options_.exact ? label == options_.name : folded(label).find(options_.foldedName) != std::string::npos)
        return true;
    }
    return false;
  }

  Json record(const platform::ElementRef& element, const std::string& role, const std::string& title,
              const std::string& desc) {
    std::string subrole = ax::str(ax_, element, ax::attribute::Subrole);
    bool secure = subrole == ax::subrole::SecureTextField;
    auto frame = ax::frame(ax_, element);
    // The box gets absolute sizes, but "offscreen" tests the signed ones: a width of -20 is
    // reported as 20 with "offscreen" true. An element without a frame gets a zero box and is
    // offscreen too.
    Json box = frame ? Json::array({frame->x, frame->y, std::abs(frame->width), std::abs(frame->height)})
                     : Json::array({0, 0, 0, 0});
    Json r{{"h", elements_.size()},
           {"role", role},
           {"subrole", subrole},
           {"control", ax::str(ax_, element, ax::attribute::RoleDescription)},
           {"title", title},
           {"desc", desc},
           {"automation_id", ax::str(ax_, element, ax::attribute::Identifier)},
           {"pid", ax::ownerPid(ax_, element)},
           {"disabled", ax::boolAttr(ax_, element, ax::attribute::Enabled) == false},
           {"offscreen", !frame || frame->width <= 0 || frame->height <= 0},
           {"secure", secure},
           {"box", std::move(box)}};
    // For a secure field the value is not read here and the "value" key is absent, not empty.
    if (!secure) {
      std::string value = ax::str(ax_, element, ax::attribute::Value);
      if (text::utf16Length(value) > kValueLimit) value = text::utf16Slice(value, 0, kValueLimit);
      r["value"] = std::move(value);
    }
    if (auto checked = ax::checkedState(ax_, element, role)) r["checked"] = *checked;
    return r;
  }

  Context& context_;
  platform::Accessibility& ax_;
  Options options_;
  double start_ = 0;
  int64_t total_ = 0;
  platform::ElementList elements_;
  Json records_ = Json::array();
};

}  // namespace

Json findElements(Context& context, const SearchRequest& request) {
  auto& ax = context.platform.accessibility;
  const int32_t pid = request.pid;

  platform::ElementRef root;
  // A numeric "within" wins over "hwnd", and an "hwnd" of 0 counts as not given.
  if (request.within) {
    root = foundElement(context.state, *request.within);
  } else if (request.hwnd && *request.hwnd != 0) {
    root = axWindow(context, pid, *request.hwnd);
    if (!root) throw errors::windowGone();
  } else {
    throw errors::noSearchScope();
  }
  // Needed for "within" as well, since `found` may stem from a search in another process.
  requireOwner(ax, root, pid);
  ax.setMessagingTimeout(root, ax::kSearchTimeout);
  // Lives until the function returns, so it spans both walks.
  ax::ReadScope readScope(ax, root, platform::ReadPattern::Search);

  Options options;
  options.roles = std::set<std::string>(request.roles.begin(), request.roles.end());
  options.name = request.name;
  options.foldedName = folded(options.name);
  options.exact = request.exact;
  options.automationId = request.automationId;
  if (request.max && *request.max > 0) options.max = *request.max;
  // Has to be worked out before `options` is moved into the search below.
  bool searchMenus =
      !request.withinNamed && std::any_of(options.roles.begin(), options.roles.end(),
                                          [](const std::string& role) { return kMenuRoles.count(role) > 0; });

  Search search(context, std::move(options));
  search.visit(root, 0);
  if (searchMenus) {
    // Goes through the same Search, so menu matches are numbered after those of the root and share
    // its limit and remaining time.
    if (auto menuBar = ax::elementAttr(ax, ax.applicationElement(pid), ax::attribute::MenuBar))
      search.visit(menuBar, 1);
  }
  // The old list is replaced only here, past the throws above, so a refused request keeps its
  // numbers valid. From now on a number refers to the new list.
  context.state.found = search.takeElements();
  Json reply = search.reply();
  noteContentHidden(context, pid, reply);
  return reply;
}

}  // namespace handrel
