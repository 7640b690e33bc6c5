#include "scanner/glob_pattern.h"

#include "common/utf8.h"

namespace sorvex::scanner {

namespace {

using Kind = GlobToken::Kind;

constexpr const char* kInvalidRecursive = "invalid use of **; must be one path component";
constexpr const char* kUnclosedClass = "unclosed character class; missing ']'";
constexpr const char* kUnopenedAlternates = "unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)";
constexpr const char* kUnclosedAlternates = "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)";
constexpr const char* kNestedAlternates = "nested alternate groups are not allowed";
constexpr const char* kDanglingEscape = "dangling '\\'";

GlobToken Simple(Kind kind, char32_t ch = 0) {
  GlobToken token;
  token.kind = kind;
  token.ch = ch;
  return token;
}

// Recursive-descent-free parser: a cursor over code points plus a stack of
// token lists. The bottom list is the pattern; while braces are open, every
// further list is one alternative of the open group.
class Parser {
 public:
  explicit Parser(std::string_view pattern) : pattern_(pattern) {
    stack_.emplace_back();
    Advance();
  }

  // Returns an empty string on success, else the reason of the fault.
  std::string Run() {
    while (has_current_) {
      const char32_t c = Bump();
      std::string fault;
      switch (c) {
        case '?': Push(Simple(Kind::kAnyChar)); break;
        case '*': fault = ParseStar(); break;
        case '[': fault = ParseClass(); break;
        case '{': fault = OpenAlternates(); break;
        case '}': fault = CloseAlternates(); break;
        case ',': ParseComma(); break;
        case '\\':
          if (!has_current_) return kDanglingEscape;
          Push(Simple(Kind::kLiteral, Bump()));
          break;
        default: Push(Simple(Kind::kLiteral, c)); break;
      }
      if (!fault.empty()) return fault;
    }
    if (stack_.size() > 1) return kUnclosedAlternates;
    return {};
  }

  std::vector<GlobToken> TakeTokens() {
    std::vector<GlobToken> tokens = std::move(stack_.front());
    if (tokens.size() == 1 && tokens[0].kind == Kind::kRecursivePrefix) tokens[0].kind = Kind::kEverything;
    return tokens;
  }

 private:
  // Lookahead: the code point that Bump() returns next.
  void Advance() {
    has_current_ = offset_ < pattern_.size();
    if (has_current_) current_ = utf8::Decode(pattern_, offset_);
  }

  char32_t Bump() {
    const char32_t c = current_;
    before_last_ = last_;
    has_before_last_ = has_last_;
    last_ = c;
    has_last_ = true;
    Advance();
    return c;
  }

  bool PeekIs(char32_t c) const { return has_current_ && current_ == c; }

  void Push(GlobToken token) { stack_.back().push_back(std::move(token)); }

  // True when the next code point ends the current sequence: the end of
  // the pattern, or the "," or "}" that ends an alternative.
  bool AtSequenceEnd() const {
    return !has_current_ || (stack_.size() > 1 && (current_ == ',' || current_ == '}'));
  }

  std::string ParseStar() {
    // The first '*' has just been consumed; what came before it decides
    // whether a "**" here starts a path component.
    const bool after_slash = has_before_last_ && before_last_ == '/';
    if (!PeekIs('*')) {
      Push(Simple(Kind::kStar));
      return {};
    }
    Bump();  // the second '*'
    std::vector<GlobToken>& tokens = stack_.back();
    if (tokens.empty()) {
      // "**" at the start of the pattern or of an alternative.
      if (stack_.size() > 1 && AtSequenceEnd()) {
        Push(Simple(Kind::kEverything));  // the whole alternative
        return {};
      }
      if (has_current_ && current_ != '/') return kInvalidRecursive;
      Push(Simple(Kind::kRecursivePrefix));
      if (has_current_) Bump();  // the '/'
      return {};
    }
    if (!after_slash) return kInvalidRecursive;
    const bool is_suffix = AtSequenceEnd();
    if (!is_suffix && current_ != '/') return kInvalidRecursive;
    // The '/' before "**" was already pushed (as a literal, or folded into
    // an earlier "**"); "**" takes its place.
    const Kind last = tokens.back().kind;
    tokens.pop_back();
    if (last == Kind::kRecursivePrefix) {
      Push(Simple(Kind::kRecursivePrefix));
    } else {
      Push(Simple(is_suffix ? Kind::kRecursiveSuffix : Kind::kRecursiveMiddle));
    }
    if (!is_suffix) Bump();  // the '/' after "**"
    return {};
  }

  std::string ParseClass() {
    GlobToken token = Simple(Kind::kClass);
    if (PeekIs('!') || PeekIs('^')) {
      Bump();
      token.negated = true;
    }
    bool first = true;
    bool in_range = false;
    for (;;) {
      if (!has_current_) return kUnclosedClass;
      const char32_t c = Bump();
      if (c == ']' && !first) break;
      if (c == '-' && !first) {
        if (in_range) {
          std::string fault = ExtendRange(token, '-');
          if (!fault.empty()) return fault;
          in_range = false;
        } else {
          in_range = true;
        }
      } else if (in_range) {
        std::string fault = ExtendRange(token, c);
        if (!fault.empty()) return fault;
        in_range = false;
      } else {
        token.ranges.emplace_back(c, c);
      }
      first = false;
    }
    if (in_range) token.ranges.emplace_back('-', '-');  // a trailing '-' is literal
    Push(std::move(token));
    return {};
  }

  static std::string ExtendRange(GlobToken& token, char32_t last) {
    auto& range = token.ranges.back();
    range.second = last;
    if (range.second < range.first) {
      std::string text = "invalid range; '";
      utf8::Append(text, range.first);
      text += "' > '";
      utf8::Append(text, range.second);
      text += "'";
      return text;
    }
    return {};
  }

  std::string OpenAlternates() {
    if (stack_.size() > 1) return kNestedAlternates;
    stack_.emplace_back();
    return {};
  }

  std::string CloseAlternates() {
    if (stack_.size() < 2) return kUnopenedAlternates;
    GlobToken token = Simple(Kind::kAlternatives);
    for (size_t i = 1; i < stack_.size(); ++i) token.alternatives.push_back(std::move(stack_[i]));
    stack_.resize(1);
    Push(std::move(token));
    return {};
  }

  void ParseComma() {
    if (stack_.size() > 1) {
      stack_.emplace_back();
    } else {
      Push(Simple(Kind::kLiteral, ','));
    }
  }

  std::string_view pattern_;
  size_t offset_ = 0;
  char32_t current_ = 0;
  bool has_current_ = false;
  char32_t last_ = 0;  // the code point consumed last, and the one before it
  bool has_last_ = false;
  char32_t before_last_ = 0;
  bool has_before_last_ = false;
  std::vector<std::vector<GlobToken>> stack_;
};

}  // namespace

GlobCompileResult CompileGlob(std::string_view pattern) {
  Parser parser(pattern);
  std::string fault = parser.Run();
  GlobCompileResult result;
  if (!fault.empty()) {
    result.error = "error parsing glob '" + std::string(pattern) + "': " + fault;
    return result;
  }
  result.glob = Glob{std::string(pattern), parser.TakeTokens()};
  return result;
}

}  // namespace sorvex::scanner
