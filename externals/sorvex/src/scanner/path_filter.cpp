#include "scanner/path_filter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/debug.h"
#include "common/unicode.h"
#include "common/full_lowercase.h"
#include "scanner/glob_pattern.h"

namespace sorvex::scanner {

namespace {

constexpr std::string_view kArea = "filter";

// NFC of `text` in `buffer`, or `text` itself when it is ASCII (and so
// already in NFC).
std::string_view Normalized(std::string_view text, bool ascii, std::string& buffer) {
  if (ascii || unicode::IsAscii(text)) return text;
  buffer = unicode::Nfc(text);
  return buffer;
}

// Compiles the NFC form of `pattern` into `globs`; returns the fault text,
// empty on success.
std::string CompileInto(const std::string& pattern, std::vector<Glob>& globs) {
  GlobCompileResult result = CompileGlob(unicode::Nfc(pattern));
  if (!result.glob) return result.error;
  globs.push_back(std::move(*result.glob));
  return {};
}

// What PackedAsciiLowercase gives for other text: no packing has a byte
// above 0x7F. (A plain number rather than an optional, whose two halves
// stored apart and read back as one stall the hot path.)
constexpr uint64_t kNotPacked = ~0ull;

// Up to eight ASCII bytes other than NUL, lower-cased, as one number
// (zero-padded, so that the packing is one-to-one); kNotPacked for other
// text. `word` holds the `size` bytes of the text, first byte lowest, and
// zeros above them.
uint64_t PackedAsciiLowercase(uint64_t word, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  if ((word & kHigh) != 0) return kNotPacked;
  const uint64_t used = size == sizeof(uint64_t) ? ~0ull : (1ull << (8 * size)) - 1;
  const uint64_t filled = word | (~used & 0x7F7F7F7F7F7F7F7Full);  // the bytes past the text count as non-NUL
  if (((filled - kOnes) & ~filled & kHigh) != 0) return kNotPacked;
  // 'A'..'Z' are the bytes that reach 0x80 with 0x3F added but not with 0x25.
  const uint64_t upper = (word + 0x3F * kOnes) & ~(word + 0x25 * kOnes) & kHigh;
  return word | (upper >> 2);
}

uint64_t PackedAsciiLowercase(std::string_view text) {
  if (text.size() > sizeof(uint64_t)) return kNotPacked;
  uint64_t word = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    word |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return PackedAsciiLowercase(word, text.size());
}

// PackedAsciiLowercase of the last `size` bytes of `text`; read as one
// word when `text` holds eight bytes.
uint64_t PackedAsciiLowercaseOfEnd(std::string_view text, size_t size) {
  if (size > sizeof(uint64_t)) return kNotPacked;
  if (size == 0 || text.size() < sizeof(uint64_t)) return PackedAsciiLowercase(text.substr(text.size() - size));
  uint64_t word;
  std::memcpy(&word, text.data() + text.size() - sizeof word, sizeof word);
  static_assert(std::endian::native == std::endian::little);
  return PackedAsciiLowercase(word >> (8 * (sizeof word - size)), size);
}

// a == b, reading no byte past either: the caller has just written the
// name that follows the prefix, and a wider read (as memcmp makes) that
// overlaps those stores waits for them.
bool SameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n < sizeof(uint64_t)) return a == b;
  uint64_t x, y;
  for (size_t i = 0; i + sizeof x < n; i += sizeof x) {
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y) return false;
  }
  std::memcpy(&x, a.data() + n - sizeof x, sizeof x);  // the last eight bytes
  std::memcpy(&y, b.data() + n - sizeof y, sizeof y);
  return x == y;
}

}  // namespace

struct PathFilterBuilder {
  static PathFilterBuild Build(const std::vector<std::string>& include, const std::vector<std::string>& exclude,
                               const std::vector<std::string>& supported_extensions) {
    debug::Log(kArea, [&] {
      return "new: include=" + debug::List(include) + ", exclude=" + debug::List(exclude) +
             ", supported_ext=" + debug::List(supported_extensions);
    });
    PathFilterBuild build;
    PathFilter filter;

    std::vector<Glob> include_globs;
    for (const std::string& pattern : include) {
      debug::Log(kArea, [&] { return "  compiling include pattern: " + debug::Quoted(pattern); });
      build.error = CompileInto(pattern, include_globs);
      if (!build.error.empty()) return build;
    }
    if (!include.empty()) filter.include_.emplace(include_globs);

    std::vector<Glob> exclude_globs;
    for (const std::string& pattern : exclude) {
      debug::Log(kArea, [&] { return "  compiling exclude pattern: " + debug::Quoted(pattern); });
      build.error = CompileInto(pattern, exclude_globs);
      if (!build.error.empty()) return build;
      const std::string& normalized = exclude_globs.back().pattern;
      constexpr std::string_view kSuffix = "/**";
      if (normalized.size() > kSuffix.size() && normalized.ends_with(kSuffix)) {
        const std::string base = normalized.substr(0, normalized.size() - kSuffix.size());
        if (std::find(exclude.begin(), exclude.end(), base) == exclude.end()) {
          debug::Log(kArea, [&] { return "  auto-adding dir pattern: " + debug::Quoted(base); });
          build.error = CompileInto(base, exclude_globs);
          if (!build.error.empty()) return build;
        }
      }
    }
    if (!exclude.empty()) filter.exclude_.emplace(exclude_globs);

    debug::Log(kArea, [&] {
      return std::string("compiled: include=") + (filter.include_ ? "active" : "none") +
             ", exclude=" + (filter.exclude_ ? "active" : "none");
    });
    for (const std::string& extension : supported_extensions) {
      std::string lower = unicode::FullLowercase(extension);
      if (const uint64_t packed = PackedAsciiLowercase(lower); packed != kNotPacked) {
        filter.short_ascii_extensions_.push_back(packed);
      } else if (unicode::IsAscii(lower)) {
        filter.longest_ascii_extension_ = std::max(filter.longest_ascii_extension_, lower.size());
      }
      filter.extensions_.insert(std::move(lower));
    }
    std::sort(filter.short_ascii_extensions_.begin(), filter.short_ascii_extensions_.end());
    build.filter.emplace(std::move(filter));
    return build;
  }
};

PathFilterBuild BuildPathFilter(const std::vector<std::string>& include, const std::vector<std::string>& exclude,
                                const std::vector<std::string>& supported_extensions) {
  return PathFilterBuilder::Build(include, exclude, supported_extensions);
}

bool IsValidGlobPattern(std::string_view pattern) { return CompileGlob(pattern).glob.has_value(); }

bool PathFilter::EnterDirectory(std::string_view relative_path, bool ascii) {
  const std::string_view m = Normalized(relative_path, ascii, nfc_buffer_);
  if (exclude_) {
    const std::string_view name = ResumeAfterDirectory(m);
    switch (exclude_->MatchDirectoryFrom(directory_.exclude, name)) {
      case GlobSet::DirectoryMatch::kExact:
        debug::Log(kArea, [&] { return "PRUNE dir (exact match): " + debug::Quoted(m); });
        return false;
      case GlobSet::DirectoryMatch::kTrailingSlash:
        debug::Log(kArea, [&] { return "PRUNE dir (trailing slash match): " + debug::Quoted(std::string(m) + "/"); });
        return false;
      case GlobSet::DirectoryMatch::kNone:
        break;
    }
  }
  debug::Log(kArea, [&] { return "ENTER dir: " + debug::Quoted(m); });
  return true;
}

// The directory part ends with the last "/", which no multi-byte
// character contains; in NFC it is the NFC of the directory's path, as "/"
// combines with nothing. A set's state also goes stale when its cache
// starts over (after matching a name, say); both sets are run again then.
std::string_view PathFilter::ResumeAfterDirectory(std::string_view path) {
  const size_t cut = path.rfind('/') + 1;  // 0 without a "/"
  const std::string_view prefix = path.substr(0, cut);
  const bool stale = (include_ && !include_->Valid(directory_.include)) ||
                     (exclude_ && !exclude_->Valid(directory_.exclude));
  if (stale || !SameText(directory_.prefix, prefix)) {
    directory_.prefix.assign(prefix);
    if (include_) directory_.include = include_->Run(prefix);
    if (exclude_) directory_.exclude = exclude_->Run(prefix);
  }
  return path.substr(cut);
}

// Short ASCII extensions are looked up packed. A longer ASCII one
// lower-cases byte for byte (into a buffer kept between files), and is out
// at once when longer than every ASCII one in the set.
bool PathFilter::SupportedExtension(std::string_view path, size_t extension_size) {
  const std::string_view extension = path.substr(path.size() - extension_size);
  if (const uint64_t packed = PackedAsciiLowercaseOfEnd(path, extension_size); packed != kNotPacked) {
    return std::binary_search(short_ascii_extensions_.begin(), short_ascii_extensions_.end(), packed);
  }
  if (!unicode::IsAscii(extension)) return extensions_.contains(unicode::FullLowercase(extension));
  if (extension.size() > longest_ascii_extension_) return false;
  extension_buffer_.assign(extension);
  for (char& c : extension_buffer_) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extensions_.contains(extension_buffer_);
}

bool PathFilter::KeepFile(std::string_view relative_path, bool ascii) {
  const std::string_view m = Normalized(relative_path, ascii, nfc_buffer_);
  if (!extensions_.empty()) {
    const size_t dot = m.rfind('.');
    if (!SupportedExtension(m, dot == std::string_view::npos ? m.size() : m.size() - dot - 1)) {
      debug::Log(kArea, [&] { return "SKIP file (unsupported ext): " + debug::Quoted(m); });
      return false;
    }
  }
  const std::string_view name = include_ || exclude_ ? ResumeAfterDirectory(m) : m;
  if (include_ && !include_->MatchesNameFrom(directory_.include, name)) {
    debug::Log(kArea, [&] { return "SKIP file (include miss): " + debug::Quoted(m); });
    return false;
  }
  if (exclude_ && exclude_->MatchesNameFrom(directory_.exclude, name)) {
    debug::Log(kArea, [&] { return "SKIP file (exclude hit): " + debug::Quoted(m); });
    return false;
  }
  debug::Log(kArea, [&] { return "KEEP file: " + debug::Quoted(m); });
  return true;
}

}  // namespace sorvex::scanner
