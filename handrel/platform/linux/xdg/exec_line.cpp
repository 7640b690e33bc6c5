/*
 * Parses Exec lines into arguments without a shell. splitExec removes quotes and escapes, and
 * expandExec then replaces field codes in each resulting argument. Because splitting comes first,
 * a name or path containing spaces or quotes stays within one argument.
 */
#include "platform/linux/xdg/exec_line.h"

namespace handrel::linux_desktop {
namespace {

// Before other characters a backslash inside double quotes is kept as it is.
bool escapableInDoubleQuotes(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

ArgvOrError failure(std::string description) { return ArgvOrError{{}, std::move(description)}; }

// Expands one argument into zero, one or two arguments.
bool expandArgument(const std::string& argument, const ExecFields& fields, std::vector<std::string>& out,
                    std::string& error) {
  // Only a bare %i yields two arguments, or none without an icon; inside a longer argument it
  // inserts just the icon text.
  if (argument == "%i") {
    if (!fields.icon.empty()) {
      out.push_back("--icon");
      out.push_back(fields.icon);
    }
    return true;
  }
  if (argument == "%F" || argument == "%U") return true;
  std::string expanded;
  for (size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] != '%') {
      expanded += argument[i];
      continue;
    }
    if (i + 1 == argument.size()) {
      error = "a lone % ends the argument \"" + argument + "\"";
      return false;
    }
    // Steps onto the code letter, so "%%" is consumed as a pair and its second % does not start
    // another code.
    const char code = argument[++i];
    switch (code) {
      case '%': expanded += '%'; break;
      case 'i': expanded += fields.icon; break;
      case 'c': expanded += fields.name; break;
      case 'k': expanded += fields.path; break;
      case 'f': case 'u': case 'F': case 'U':              // no files are passed
      case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':  // deprecated
        break;
      default:
        error = std::string("unknown field code %") + code;
        return false;
    }
  }
  // An argument emptied by its codes is dropped, but one written as "" is kept: `%f` vanishes,
  // while `--file=%f` becomes `--file=`.
  if (!expanded.empty() || argument.empty()) out.push_back(std::move(expanded));
  return true;
}

}  // namespace

ArgvOrError splitExec(std::string_view exec) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inArgument) arguments.push_back(std::move(current));
      // The moved-from string has unspecified contents, so it is cleared before reuse.
      current.clear();
      inArgument = false;
      continue;
    }
    // Set before any character is added, so a quoted empty string counts: `a "" b` gives three
    // arguments.
    inArgument = true;
    if (c == '"') {
      size_t j = i + 1;
      for (; j < exec.size() && exec[j] != '"'; ++j) {
        if (exec[j] == '\\' && j + 1 < exec.size() && escapableInDoubleQuotes(exec[j + 1])) ++j;
        current += exec[j];
      }
      if (j >= exec.size()) return failure("unbalanced double quote");
      // Stops on the closing quote, which the loop then steps past. The argument stays open, so
      // `a"b c"d` gives the single argument `ab cd`.
      i = j;
    } else if (c == '\'') {
      const size_t close = exec.find('\'', i + 1);
      if (close == std::string_view::npos) return failure("unbalanced single quote");
      // Backslashes have no special meaning between single quotes.
      current.append(exec.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '\\') {
      if (i + 1 == exec.size()) return failure("trailing backslash");
      current += exec[++i];
    } else {
      current += c;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  if (arguments.empty()) return failure("empty command line");
  return ArgvOrError{std::move(arguments), {}};
}

ArgvOrError expandExec(std::string_view exec, const ExecFields& fields) {
  ArgvOrError split = splitExec(exec);
  if (!split.ok()) return split;
  std::vector<std::string> argv;
  std::string error;
  for (const std::string& argument : split.argv)
    if (!expandArgument(argument, fields, argv, error)) return failure(error);
  // A line such as `%U` splits into one argument but expands to none, so emptiness is checked
  // again here.
  if (argv.empty()) return failure("command line has no program");
  return ArgvOrError{std::move(argv), {}};
}

}  // namespace handrel::linux_desktop
