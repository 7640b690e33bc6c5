#include "scanner/glob_set.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "common/utf8.h"

namespace sorvex::scanner {

namespace {

using Kind = GlobToken::Kind;

// What one consuming step of the automaton accepts.
struct Predicate {
  enum class Kind { kCodePoint, kNotSlash, kAny, kClass } kind = Kind::kAny;
  char32_t ch = 0;            // kCodePoint
  bool negated = false;       // kClass
  std::vector<std::pair<char32_t, char32_t>> ranges;  // kClass

  bool Accepts(char32_t c) const {
    switch (kind) {
      case Kind::kCodePoint: return c == ch;
      case Kind::kNotSlash: return c != '/';
      case Kind::kAny: return true;
      case Kind::kClass: {
        bool inside = false;
        for (const auto& [first, last] : ranges) {
          if (c >= first && c <= last) {
            inside = true;
            break;
          }
        }
        return inside != negated;
      }
    }
    return false;
  }
};

// Nondeterministic automaton with epsilon moves (Thompson style). A state
// has at most one consuming move and any number of epsilon moves.
struct Nfa {
  struct State {
    int32_t consume_target = -1;  // -1: no consuming move
    Predicate predicate;
    std::vector<int32_t> epsilon;
    bool accepting = false;
  };
  std::vector<State> states;

  int32_t Add() {
    states.emplace_back();
    return static_cast<int32_t>(states.size() - 1);
  }

  void Consume(int32_t from, Predicate predicate, int32_t to) {
    states[from].predicate = std::move(predicate);
    states[from].consume_target = to;
  }

  static Predicate CodePoint(char32_t c) {
    Predicate p;
    p.kind = Predicate::Kind::kCodePoint;
    p.ch = c;
    return p;
  }
  static Predicate Of(Predicate::Kind kind) {
    Predicate p;
    p.kind = kind;
    return p;
  }

  // Appends a loop "predicate*" after `from`; returns the state after it.
  int32_t Loop(int32_t from, Predicate::Kind kind) {
    const int32_t after = Add();
    Consume(from, Of(kind), from);
    states[from].epsilon.push_back(after);
    return after;
  }

  // Appends the automaton of `tokens` after `from` (a state without a
  // consuming move); returns the state where it ends.
  int32_t Append(int32_t from, const std::vector<GlobToken>& tokens) {
    int32_t cur = from;
    for (const GlobToken& token : tokens) {
      switch (token.kind) {
        case Kind::kLiteral: {
          const int32_t next = Add();
          Consume(cur, CodePoint(token.ch), next);
          cur = next;
          break;
        }
        case Kind::kAnyChar: {
          const int32_t next = Add();
          Consume(cur, Of(Predicate::Kind::kNotSlash), next);
          cur = next;
          break;
        }
        case Kind::kClass: {
          Predicate p = Of(Predicate::Kind::kClass);
          p.negated = token.negated;
          p.ranges = token.ranges;
          const int32_t next = Add();
          Consume(cur, std::move(p), next);
          cur = next;
          break;
        }
        case Kind::kStar: cur = Loop(cur, Predicate::Kind::kNotSlash); break;
        case Kind::kEverything: cur = Loop(cur, Predicate::Kind::kAny); break;
        case Kind::kRecursivePrefix: {
          // nothing | any* "/"
          const int32_t end = Add();
          const int32_t loop = Add();
          const int32_t slash = Add();
          states[cur].epsilon.push_back(end);
          states[cur].epsilon.push_back(loop);
          Consume(loop, Of(Predicate::Kind::kAny), loop);
          states[loop].epsilon.push_back(slash);
          Consume(slash, CodePoint('/'), end);
          cur = end;
          break;
        }
        case Kind::kRecursiveSuffix: {
          // "/" any*
          const int32_t loop = Add();
          Consume(cur, CodePoint('/'), loop);
          cur = Loop(loop, Predicate::Kind::kAny);
          break;
        }
        case Kind::kRecursiveMiddle: {
          // "/" ( any* "/" )?
          const int32_t after_slash = Add();
          const int32_t end = Add();
          const int32_t loop = Add();
          const int32_t slash = Add();
          Consume(cur, CodePoint('/'), after_slash);
          states[after_slash].epsilon.push_back(end);
          states[after_slash].epsilon.push_back(loop);
          Consume(loop, Of(Predicate::Kind::kAny), loop);
          states[loop].epsilon.push_back(slash);
          Consume(slash, CodePoint('/'), end);
          cur = end;
          break;
        }
        case Kind::kAlternatives: {
          const int32_t end = Add();
          for (const auto& alternative : token.alternatives) {
            const int32_t start = Add();
            states[cur].epsilon.push_back(start);
            const int32_t last = Append(start, alternative);
            states[last].epsilon.push_back(end);
          }
          cur = end;
          break;
        }
      }
    }
    return cur;
  }
};

// A deterministic state is the set of automaton states with a consuming
// move that are reachable, plus this marker when an accepting one is.
constexpr uint32_t kAcceptMarker = UINT32_MAX;

struct KeyHash {
  size_t operator()(const std::vector<uint32_t>& key) const noexcept {
    uint64_t h = 1469598103934665603ULL;
    for (uint32_t v : key) h = (h ^ v) * 1099511628211ULL;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

constexpr size_t kMaxCachedStates = 4096;
constexpr size_t kMaxCachedWideMoves = 1 << 16;

}  // namespace

class GlobSet::Automaton {
 public:
  explicit Automaton(const std::vector<Glob>& globs) {
    const int32_t start = nfa_.Add();
    for (const Glob& glob : globs) {
      const int32_t begin = nfa_.Add();
      nfa_.states[start].epsilon.push_back(begin);
      const int32_t end = nfa_.Append(begin, glob.tokens);
      nfa_.states[end].accepting = true;
    }
    visited_.assign(nfa_.states.size(), 0);
    accepting_loop_.assign(nfa_.states.size(), 0);
    for (int32_t s = 0; s < static_cast<int32_t>(nfa_.states.size()); ++s) {
      const Nfa::State& state = nfa_.states[s];
      const bool loops = state.consume_target == s && (state.predicate.kind == Predicate::Kind::kNotSlash ||
                                                        state.predicate.kind == Predicate::Kind::kAny);
      accepting_loop_[s] = loops && ClosureAccepts(s) ? 1 : 0;
    }
    start_key_ = Closure({start});
    ResetCache();
  }

  // Runs `path` from state `d` (the start by default); returns the state
  // reached.
  int32_t Run(std::string_view path) { return Run(start_, path); }
  int32_t Run(int32_t d, std::string_view path) {
    size_t i = 0;
    const size_t n = path.size();
    while (i < n && d != kDead) {
      const unsigned char b = static_cast<unsigned char>(path[i]);
      if (b < 0x80) {
        const int32_t t = ascii_[static_cast<size_t>(d) * 128 + b];
        d = t >= 0 ? t : Compute(d, b);
        ++i;
      } else {
        d = Move(d, utf8::Decode(path, i));
      }
    }
    return d;
  }

  int32_t Move(int32_t d, char32_t c) {
    if (d == kDead) return kDead;
    if (c < 0x80) {
      const int32_t t = ascii_[static_cast<size_t>(d) * 128 + c];
      return t >= 0 ? t : Compute(d, c);
    }
    const auto it = wide_.find(WideKey(d, c));
    return it != wide_.end() ? it->second : Compute(d, c);
  }

  bool Accepting(int32_t d) const { return accepting_[d] != 0; }

  // True when every continuation without "/" (the empty one included)
  // ends in an accepting state: `d` holds a state that loops on every
  // character but "/" and reaches acceptance without consuming. Such a
  // state stays in every state reached from `d` by those characters.
  bool AcceptsAnyName(int32_t d) const { return accepts_any_name_[d] != 0; }

  // Counts the times the cache started over: state numbers of an earlier
  // epoch mean nothing now.
  uint64_t epoch() const { return epoch_; }

 private:
  static constexpr int32_t kDead = 0;


  static uint64_t WideKey(int32_t d, char32_t c) { return (static_cast<uint64_t>(d) << 21) | c; }

  // Whether an accepting state is reachable from `s` by epsilon moves.
  bool ClosureAccepts(int32_t s) {
    const std::vector<uint32_t> key = Closure({s});
    return !key.empty() && key.back() == kAcceptMarker;
  }

  // Epsilon closure of `seeds`, as a deterministic-state key.
  std::vector<uint32_t> Closure(std::vector<int32_t> seeds) {
    ++generation_;
    std::vector<uint32_t> key;
    bool accepting = false;
    while (!seeds.empty()) {
      const int32_t s = seeds.back();
      seeds.pop_back();
      if (visited_[s] == generation_) continue;
      visited_[s] = generation_;
      const Nfa::State& state = nfa_.states[s];
      if (state.accepting) accepting = true;
      if (state.consume_target >= 0) key.push_back(static_cast<uint32_t>(s));
      for (int32_t e : state.epsilon) seeds.push_back(e);
    }
    std::sort(key.begin(), key.end());
    if (accepting) key.push_back(kAcceptMarker);
    return key;
  }

  // Computes, caches and returns the move of state `d` on `c`.
  int32_t Compute(int32_t d, char32_t c) {
    std::vector<int32_t> seeds;
    for (uint32_t s : keys_[d]) {
      if (s == kAcceptMarker) continue;
      const Nfa::State& state = nfa_.states[s];
      if (state.predicate.Accepts(c)) seeds.push_back(state.consume_target);
    }
    std::vector<uint32_t> key = Closure(std::move(seeds));
    if (keys_.size() >= kMaxCachedStates || wide_.size() >= kMaxCachedWideMoves) {
      // Start the cache over; `d` is gone, the new state is what matters.
      ResetCache();
      return Intern(std::move(key));
    }
    const int32_t t = Intern(std::move(key));
    if (c < 0x80) {
      ascii_[static_cast<size_t>(d) * 128 + c] = t;
    } else {
      wide_.emplace(WideKey(d, c), t);
    }
    return t;
  }

  int32_t Intern(std::vector<uint32_t> key) {
    const auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    const int32_t d = static_cast<int32_t>(keys_.size());
    accepting_.push_back(!key.empty() && key.back() == kAcceptMarker ? 1 : 0);
    accepts_any_name_.push_back(std::any_of(key.begin(), key.end(), [&](uint32_t s) {
      return s != kAcceptMarker && accepting_loop_[s] != 0;
    }) ? 1 : 0);
    ascii_.resize(ascii_.size() + 128, -1);
    keys_.push_back(key);
    index_.emplace(std::move(key), d);
    return d;
  }

  void ResetCache() {
    ++epoch_;
    keys_.clear();
    accepting_.clear();
    accepts_any_name_.clear();
    ascii_.clear();
    index_.clear();
    wide_.clear();
    Intern({});  // the dead state: index 0, every move leads back to it
    std::fill(ascii_.begin(), ascii_.begin() + 128, kDead);
    start_ = Intern(start_key_);
  }

  Nfa nfa_;
  std::vector<uint32_t> visited_;
  uint32_t generation_ = 0;
  std::vector<uint32_t> start_key_;
  std::vector<uint8_t> accepting_loop_;  // per NFA state: loops on all but "/", and its closure accepts
  int32_t start_ = 0;
  uint64_t epoch_ = 0;
  // Deterministic states by index: their key, whether they accept (and
  // every name), and their ASCII moves (128 per state, -1 while not
  // computed yet).
  std::vector<std::vector<uint32_t>> keys_;
  std::vector<uint8_t> accepting_;
  std::vector<uint8_t> accepts_any_name_;
  std::vector<int32_t> ascii_;
  std::unordered_map<std::vector<uint32_t>, int32_t, KeyHash> index_;
  std::unordered_map<uint64_t, int32_t> wide_;
};

GlobSet::GlobSet(const std::vector<Glob>& globs) : automaton_(std::make_unique<Automaton>(globs)) {}
GlobSet::~GlobSet() = default;
GlobSet::GlobSet(const GlobSet& other) : automaton_(std::make_unique<Automaton>(*other.automaton_)) {}
GlobSet::GlobSet(GlobSet&&) noexcept = default;
GlobSet& GlobSet::operator=(GlobSet&&) noexcept = default;

bool GlobSet::Matches(std::string_view path) { return automaton_->Accepting(automaton_->Run(path)); }

GlobSet::State GlobSet::Run(std::string_view prefix) {
  const int32_t d = automaton_->Run(prefix);
  return State{d, automaton_->epoch()};  // read after the run, which may have started the cache over
}

bool GlobSet::Valid(const State& state) const { return state.index >= 0 && state.epoch == automaton_->epoch(); }

bool GlobSet::MatchesFrom(const State& state, std::string_view rest) {
  return automaton_->Accepting(automaton_->Run(state.index, rest));
}

bool GlobSet::MatchesNameFrom(const State& state, std::string_view name) {
  return automaton_->AcceptsAnyName(state.index) || MatchesFrom(state, name);
}

GlobSet::DirectoryMatch GlobSet::MatchDirectory(std::string_view path) {
  return DirectoryMatchAt(automaton_->Run(path));
}

GlobSet::DirectoryMatch GlobSet::MatchDirectoryFrom(const State& state, std::string_view rest) {
  return DirectoryMatchAt(automaton_->Run(state.index, rest));
}

GlobSet::DirectoryMatch GlobSet::DirectoryMatchAt(int32_t d) {
  if (automaton_->Accepting(d)) return DirectoryMatch::kExact;
  if (automaton_->Accepting(automaton_->Move(d, '/'))) return DirectoryMatch::kTrailingSlash;
  return DirectoryMatch::kNone;
}

}  // namespace sorvex::scanner
