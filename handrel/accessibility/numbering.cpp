#include "accessibility/numbering.h"

#include "accessibility/attributes.h"
#include "channel/helper_error.h"

namespace handrel {
namespace {

const platform::ElementRef& resolve(const std::vector<platform::ElementRef>& list, int64_t number,
                                    const char* message) {
  if (number < 0 || static_cast<uint64_t>(number) >= list.size()) throw HelperError("stale_element", message);
  return list[static_cast<size_t>(number)];
}

}  // namespace

platform::ElementRef snapshotElement(const HelperState& state, int64_t index) {
  return resolve(state.snapshot, index, "요소 번호가 지난 관찰의 것이다. 다시 관찰한다");
}

platform::ElementRef foundElement(const HelperState& state, int64_t h) {
  return resolve(state.found, h, "찾은 요소 번호가 지났다. 다시 찾는다");
}

void requireOwner(platform::Accessibility& ax, const platform::ElementRef& element, int32_t pid) {
  if (ax::ownerPid(ax, element) != pid) throw HelperError("not_allowed", "요소가 대상 앱 것이 아니다");
}

}  // namespace handrel
