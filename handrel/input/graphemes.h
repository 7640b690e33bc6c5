#pragma once
// Splitting text into user-perceived characters (extended grapheme clusters).

#include <string>
#include <string_view>
#include <vector>

namespace handrel::input {

// The extended grapheme clusters of a UTF-8 text, in order, each as the
// UTF-8 bytes it spans (a CR LF pair is one cluster; a lone CR is its own).
// A byte that starts no valid UTF-8 sequence is a cluster of its own.
std::vector<std::string_view> graphemeClusters(std::string_view utf8);

}  // namespace handrel::input
