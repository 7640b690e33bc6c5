#pragma once
// One application's objects read in bulk for one walk of its tree.
//
// The facts of every object (role, name, description, states, interfaces,
// child count) come from the application's cache in one call; the cache's
// parent links and indexes can be stale (GTK lists some objects under an
// earlier parent), so the tree itself is read with Accessible.GetChildren.
// When a walk reaches an object not read yet, the subtree below it is read
// level by level, each level in one pipelined round: children lists, the
// facts of objects the cache left out (children of objects that manage their
// descendants), and, when the walk wants them, frames and the values and
// placeholders of the objects shown. Menus under closed menu-bar items are
// not read, as a walk does not descend into them. At most kNodeLimit objects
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

namespace handrel::atspi {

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
    uint32_t parentRole = 0;       // of the parent the walk came from
    std::set<std::string> served;  // attributes already answered once
  };

  static constexpr size_t kNodeLimit = 3000;

  // Reads the facts of the application `bus` from its cache. With
  // withContent, subtree reads also fetch frames, values and placeholders.
  // nullptr when the application offers no cache (the caller reads live).
  static std::unique_ptr<BulkRead> load(const Route& route, const std::string& bus, bool withContent,
                                        int timeoutMs);

  const std::string& bus() const { return bus_; }
  bool withContent() const { return withContent_; }
  Item* find(const std::string& path);
  // Reads the subtree below `path` (when not read yet) and returns its item;
  // nullptr when the object is not covered (over the node limit).
  Item* cover(const Route& route, const std::string& path, int timeoutMs);

 private:
  struct Pending;
  void readLevel(const Route& route, std::vector<std::string>& level, int timeoutMs);

  std::string bus_;
  bool withContent_ = false;
  size_t nodes_ = 0;
  std::unordered_map<std::string, Item> items_;
};

}  // namespace handrel::atspi
