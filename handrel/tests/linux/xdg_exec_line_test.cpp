/*
 * Feeds Exec lines to expandExec, which splits them into arguments, undoes quoting and escapes,
 * and replaces % codes with values from ExecFields. Good lines are compared argument by argument,
 * and malformed ones must give an error and no arguments.
 */
#include <gtest/gtest.h>

#include "platform/linux/xdg/exec_line.h"

namespace handrel::linux_desktop {
namespace {

using Argv = std::vector<std::string>;

// In order: the icon for %i, the name for %c and the entry's path for %k.
const ExecFields kFields{"org.example.icon", "편집기", "/apps/editor.desktop"};

TEST(XdgExecLine, ExpandsFieldCodesAndQuoting) {
  struct Case {
    const char* exec;
    Argv argv;
  };
  // A code that expands to nothing removes its argument if it stands alone, so "editor %f" gives
  // one item, but "--file=%f" keeps the "--file=" part. An explicit "" is kept as an empty
  // argument.
  const Case cases[] = {
      {"editor", {"editor"}},
      {"editor %f", {"editor"}},
      {"editor %F --flag %U %u", {"editor", "--flag"}},
      {"editor --file=%f", {"editor", "--file="}},
      {"editor %i", {"editor", "--icon", "org.example.icon"}},
      {"editor --title=%c %k", {"editor", "--title=편집기", "/apps/editor.desktop"}},
      {"editor 100%%", {"editor", "100%"}},
      {"editor %d %D %n %N %v %m x", {"editor", "x"}},
      {"  editor\t a   b ", {"editor", "a", "b"}},
      {R"("/opt/My App/run" "a b")", {"/opt/My App/run", "a b"}},
      {R"(sh -c "echo \"\$HOME\" \`x\` \\")", {"sh", "-c", R"(echo "$HOME" `x` \)"}},
      {R"(run "keep \n backslash")", {"run", R"(keep \n backslash)"}},
      {R"(run "" end)", {"run", "", "end"}},
      {R"(run pre"mid dle"post)", {"run", "premid dlepost"}},
      {R"(sh -c 'a "b" c')", {"sh", "-c", R"(a "b" c)"}},
      {R"(run a\ b)", {"run", "a b"}},
  };
  for (const Case& c : cases) {
    ArgvOrError result = expandExec(c.exec, kFields);
    EXPECT_TRUE(result.ok()) << c.exec << ": " << result.error;
    EXPECT_EQ(result.argv, c.argv) << c.exec;
  }
}

TEST(XdgExecLine, IconCodeWithoutIconVanishes) {
  ArgvOrError result = expandExec("editor %i --x", ExecFields{"", "n", "/p"});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.argv, (Argv{"editor", "--x"}));
}

TEST(XdgExecLine, MalformedLinesAreErrors) {
  // "%F %U" is an error because nothing is left to run once both codes vanish. In the last line
  // the backslash escapes the closing quote, so the quote never ends.
  for (const char* exec : {R"(editor "unbalanced)", "editor 'unbalanced", "editor trailing\\", "", "   ",
                           "editor %z", "editor 50%", "%F %U", R"(run "a\")"}) {
    ArgvOrError result = expandExec(exec, kFields);
    EXPECT_FALSE(result.ok()) << exec;
    EXPECT_TRUE(result.argv.empty()) << exec;
  }
}

}  // namespace
}  // namespace handrel::linux_desktop
