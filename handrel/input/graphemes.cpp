/*
 * Walks UTF-8 text one code point at a time and cuts it wherever utf8proc reports a grapheme
 * boundary between neighbours. The results are views into the caller's text, which must outlive
 * them. Together they cover every byte once, valid or not.
 */
#include "input/graphemes.h"

#include <utf8proc.h>

namespace handrel::input {

std::vector<std::string_view> graphemeClusters(std::string_view utf8) {
  std::vector<std::string_view> clusters;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
  const auto length = static_cast<utf8proc_ssize_t>(utf8.size());
  utf8proc_int32_t breakState = 0;
  utf8proc_int32_t previous = -1;
  size_t clusterStart = 0;
  utf8proc_ssize_t pos = 0;
  while (pos < length) {
    utf8proc_int32_t codePoint = -1;
    utf8proc_ssize_t width = utf8proc_iterate(bytes + pos, length - pos, &codePoint);
    if (width <= 0) {
      // An invalid byte stands alone: close the running cluster and emit it.
      if (static_cast<size_t>(pos) > clusterStart) clusters.push_back(utf8.substr(clusterStart, pos - clusterStart));
      clusters.push_back(utf8.substr(pos, 1));
      pos += 1;
      clusterStart = static_cast<size_t>(pos);
      // Forgetting the previous code point and break state stops the next character from joining
      // across the bad byte: "a", 0xFF, "b" gives three clusters.
      previous = -1;
      breakState = 0;
      continue;
    }
    if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, codePoint, &breakState)) {
      clusters.push_back(utf8.substr(clusterStart, pos - clusterStart));
      clusterStart = static_cast<size_t>(pos);
    }
    previous = codePoint;
    pos += width;
  }
  if (utf8.size() > clusterStart) clusters.push_back(utf8.substr(clusterStart));
  return clusters;
}

}  // namespace handrel::input
