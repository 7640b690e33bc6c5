#include "platform/linux/gnome/input/text_runs.h"

#include <algorithm>

#include "platform/linux/input/key_symbols.h"

namespace handrel::linux_desktop {
namespace {

// The code points the typing side sends as keys of their own: a line feed
// (alone or after a carriage return) and a tab.
bool sentAsKey(const std::u32string& text, size_t k) {
  const char32_t c = text[k];
  return c == U'\n' || c == U'\t' || (c == U'\r' && k + 1 < text.size() && text[k + 1] == U'\n');
}

}  // namespace

void TextRuns::announce(std::u16string_view text, const HasKey& hasKey) {
  text_ = codePointsOfUtf16(text);
  lookahead_.announce(text);
  runs_.clear();
  lastPasted_ = nullptr;
  size_t begin = 0;
  for (size_t k = 0; k <= text_.size(); ++k) {
    if (k < text_.size() && !sentAsKey(text_, k)) continue;
    if (k > begin) {
      const std::u32string_view piece = std::u32string_view(text_).substr(begin, k - begin);
      runs_.push_back(Run{begin, k, !allHaveKeys(piece, hasKey)});
    }
    begin = k + 1;
  }
}

TextRuns::Step TextRuns::follow(std::u32string_view typed, const HasKey& hasKey) {
  lastPasted_ = nullptr;
  const bool hasKeys = allHaveKeys(typed, hasKey);
  const Step alone{hasKeys ? Step::Kind::Keys : Step::Kind::Paste, std::u32string(typed), !hasKeys};
  const auto rest = lookahead_.follow(typed);
  if (!rest) return alone;
  const size_t end = text_.size() - rest->size();
  Run* run = runAt(end - typed.size());
  if (!run || !run->paste) return alone;
  const bool endsPaste = end >= run->end;
  switch (run->state) {
    case Run::State::Waiting:
      run->state = Run::State::Pasted;
      lastPasted_ = run;
      return Step{Step::Kind::Paste, text_.substr(end - typed.size(), run->end - (end - typed.size())), endsPaste};
    case Run::State::Pasted:
      return Step{Step::Kind::Pasted, {}, endsPaste};
    case Run::State::Failed:
      break;
  }
  return hasKeys ? Step{Step::Kind::Keys, std::u32string(typed)} : Step{Step::Kind::Skip, std::u32string(typed)};
}

void TextRuns::pasteFailed() {
  if (lastPasted_) lastPasted_->state = Run::State::Failed;
  lastPasted_ = nullptr;
}

TextRuns::Run* TextRuns::runAt(size_t place) {
  auto it = std::find_if(runs_.begin(), runs_.end(), [place](const Run& r) { return place >= r.begin && place < r.end; });
  return it == runs_.end() ? nullptr : &*it;
}

bool TextRuns::allHaveKeys(std::u32string_view text, const HasKey& hasKey) {
  return std::all_of(text.begin(), text.end(), [&](char32_t c) { return hasKey(c); });
}

}  // namespace handrel::linux_desktop
