#pragma once
// One application's objects read in bulk for one walk of its tree.
//
// The facts of every object (role, name, description, states, interfaces,
// child count) come from the application's cache in one call. The cache's
// parent links and indexes can be stale (GTK lists some objects under an
// earlier parent): a child list is taken from them only when they agree with
// the parent's child count exactly; other lists are read with
// Accessible.GetChildren.
// When a walk reaches an object not read yet, the subtree below it is read
// level by level, each level in one pipelined round: children lists, the
// facts of objects the cache left out (children of objects that manage their
// descendants), and what the walk reads of objects beyond their facts. An
// observation ("with content") reads frames, and values and placeholders of
// the objects shown, and does not read menus under closed menu-bar items, as
// it does not descend into them. A search reads the labels it compares:
// texts of static texts, placeholders, and the labelling objects of the
// controls that have one; the rest of a match's record is read in one round
// when the search asks for it (readRecord). Values that need no call of their own (check
// states, no value, no placeholder) are settled from the facts. At most kNodeLimit objects
// are read per walk; beyond, callers read live.
//
// A bulk read belongs to one request and is never kept across requests.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/linux/atspi/accessibility_bus.h"
#include "platform/linux/atspi/atspi_object.h"

namespace handrel::linux_desktop {

class BulkRead {
 public:
  struct Item {
    Facts facts;
    bool factsKnown = false;
    std::optional<std::vector<std::string>> children;  // paths, once read
    bool subtreeRead = false;
    bool extentsRead = false;
    platform::AxResult<platform::AttrValue> position, size;
    bool valueRead = false;
    platform::AxResult<platform::AttrValue> value;
    bool placeholderRead = false;
    platform::AxResult<platform::AttrValue> placeholder;
    bool labelRead = false;
    ObjectRef label;               // the object that labels this one (null when none)
    bool recordRead = false;       // a search's match record: frame, value and these
    platform::AxResult<platform::AttrValue> roleDescription, identifier;
    uint32_t parentRole = 0;       // of the parent the walk came from
    std::string toplevel;          // the top-level window it lies in, when the walk came from the root
    std::set<std::string> served;  // attributes already answered once
  };

  static constexpr size_t kNodeLimit = 3000;

  // Reads the facts of the application `bus` from its cache; withContent
  // for an observation, else a search.
  // nullptr when the application offers no cache (the caller reads live).
  static std::unique_ptr<BulkRead> load(const Route& route, const std::string& bus, bool withContent,
                                        int timeoutMs);

  const std::string& bus() const { return bus_; }
  bool withContent() const { return withContent_; }
  Item* find(const std::string& path);
  // Reads the subtree below `path` (when not read yet) and returns its item;
  // nullptr when the object is not covered (over the node limit).
  Item* cover(const Route& route, const std::string& path, int timeoutMs);
  // Reads in one round what a search's match record asks of an object
  // beyond its facts and labels: its frame, localized role name, accessible
  // id and value (each unless read already).
  void readRecord(const Route& route, const std::string& path, Item& item, int timeoutMs);

 private:
  struct Pending;
  void readLevel(const Route& route, std::vector<std::string>& level, int timeoutMs);
  // Stores the value, placeholder and label replies asked for in `p`.
  static void storeContent(Item& item, const Pending& p, const std::vector<Reply>& replies);

  std::string bus_;
  bool withContent_ = false;
  size_t nodes_ = 0;
  std::unordered_map<std::string, Item> items_;
};

}  // namespace handrel::linux_desktop
