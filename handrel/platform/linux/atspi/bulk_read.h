#pragma once
// One application's objects read in bulk for one walk of its tree.
//
// The facts of every object (role, name, description, states, interfaces,
// child count) come from the application's cache in one call. The cache's
// parent links and indexes can be stale (GTK lists some objects under an
// earlier parent): a child list is taken from them only when they agree with
// the parent's child count exactly; other lists are read with
// Accessible.GetChildren. The cache can also be partial: browsers list the
// objects of their first page only.
// When a walk reaches an object not read yet, the subtree below it is read:
//  - where the toolkit offers Collection, all of it at once: the objects in
//    tree order from one GetMatches call, the roles of those the cache left
//    out from a few more (tree_matches.h) when they are many (with SHOWING
//    in an observation, Text and Value in a search), then in two pipelined
//    rounds what the walk reads of each: the child lists (in a search, from
//    the Parent links when they describe the tree order exactly), the
//    states, interfaces, name and description of the objects the walk shows
//    or compares, and their content;
//  - elsewhere level by level, each level in one pipelined round: children
//    lists, the facts of objects the cache left out, and their content.
// An observation ("with content") reads frames, and values and placeholders
// of the objects shown, and does not read menus under closed menu-bar items
// in its level walk, as it does not descend into them. A search reads the
// labels it compares: names and descriptions, texts of static texts,
// placeholders, and the labelling objects of the controls that have one; the
// rest of a match's record is read in one round when the search asks for it
// (readRecord). Values that need no call of their own (check states, no
// value, no placeholder) are settled from the facts. At most kNodeLimit
// objects are read per walk; beyond, callers read live. An attribute whose
// facts the bulk read does not hold (a hidden object's name in an
// observation) is read live too.
//
// A bulk read belongs to one request and is never kept across requests.

#include <cstdint>
#include <memory>
#include <optional>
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
    // The role is known; the other facts as the flags say (all of them for
    // an object of the cache or read by itself; for one known from match
    // rules, only the role, SHOWING in an observation, and the interfaces of
    // knownInterfaces, until its own calls complete them).
    bool factsKnown = false;
    bool statesKnown = false;       // every state
    bool shownKnown = false;        // SHOWING (known with every state)
    uint32_t knownInterfaces = 0;   // iface bits whose presence is known
    bool namesKnown = false;        // name, description and child count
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
  };

  static constexpr size_t kNodeLimit = 10000;
  // The fewest objects outside the cache whose facts are read with match
  // rules rather than by a call each; they must also be a quarter of the
  // subtree (the rules cost a walk of the whole subtree in the toolkit).
  static constexpr size_t kMatchedFactsThreshold = 32;

  // Reads the facts of the application `bus` from its cache; withContent
  // for an observation, else a search. An application without a cache is
  // read with Collection, and live where it has neither.
  static std::unique_ptr<BulkRead> load(const Route& route, const std::string& bus, bool withContent,
                                        int timeoutMs);

  const std::string& bus() const { return bus_; }
  bool withContent() const { return withContent_; }
  Item* find(const std::string& path);
  // Reads the subtree below `path` (when not read yet) and returns its item;
  // nullptr when the object is not covered (over the node limit, or an
  // application with neither cache nor Collection).
  Item* cover(const Route& route, const std::string& path, int timeoutMs);
  // Reads what a search's match record asks of an object beyond its facts
  // and labels: its frame, localized role name, accessible id and value
  // (each unless read already), and first its states and interfaces when
  // they are not known.
  void readRecord(const Route& route, const std::string& path, Item& item, int timeoutMs);

 private:
  struct Pending;
  void readLevel(const Route& route, std::vector<std::string>& level, int timeoutMs);
  // Reads the subtree below `path` with Collection; false when the toolkit
  // does not answer GetMatches (then it is not asked again in this walk).
  bool readMatched(const Route& route, const std::string& path, int timeoutMs);
  // Sets the child lists of `paths` (a root, then the objects below it in
  // tree order) from their Parent links, when the links and child counts
  // describe exactly that order.
  void childrenFromLinks(const std::vector<std::string>& paths);
  // Adds to `into` the calls of what the walk reads of an object beyond its
  // facts (values, placeholders, labels, frames), as far as its facts tell.
  void askContent(Pending& p, CallBatch& into, const std::string& destination);
  // Marks the item of `path` read and notes its children's parent role and
  // top-level window; their paths not read yet are added to `next` when
  // given.
  void finish(const std::string& path, Item& item, std::vector<std::string>* next);

  std::string bus_;
  bool withContent_ = false;
  bool cached_ = false;      // the application answered GetItems
  bool collection_ = true;   // GetMatches has not failed in this walk
  size_t nodes_ = 0;
  std::unordered_map<std::string, Item> items_;
};

}  // namespace handrel::linux_desktop
