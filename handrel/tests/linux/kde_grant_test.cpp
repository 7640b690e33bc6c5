// KWin's grant entry for an executable: its Exec line reads back as that
// path, paths that cannot be written are refused; and the script literals
// that carry values into KWin scripts.

#include <gtest/gtest.h>

#include <sstream>

#include "platform/json.h"
#include "platform/linux/kde/grant/desktop_grant.h"
#include "platform/linux/kde/kwin/kwin_scripts.h"
#include "platform/linux/xdg/exec_line.h"

namespace handrel::linux_desktop {
namespace {

std::string keyOf(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

TEST(KdeGrant, TheExecLineNamesTheExecutableAndTheKeysTheInterfaces) {
  for (const std::string path : {"/usr/lib/handrel/handrel", "/home/a user/My Apps (new)/handrel",
                                 "/opt/x'y/handrel", "/srv/한글/handrel"}) {
    auto entry = grantEntryText(path);
    ASSERT_TRUE(entry) << path;
    auto argv = splitExec(keyOf(*entry, "Exec"));
    ASSERT_TRUE(argv.ok()) << path << ": " << argv.error;
    EXPECT_EQ(argv.argv, std::vector<std::string>{path});
    EXPECT_EQ(keyOf(*entry, "NoDisplay"), "true");
    EXPECT_EQ(keyOf(*entry, "X-KDE-Wayland-Interfaces"), "org_kde_kwin_fake_input,org_kde_plasma_window_management");
    EXPECT_EQ(keyOf(*entry, "X-KDE-DBUS-Restricted-Interfaces"), "org.kde.KWin.ScreenShot2");
  }
  EXPECT_NE(grantEntryName("/a/handrel"), grantEntryName("/b/handrel"));
  EXPECT_EQ(grantEntryName("/a/handrel").rfind("handrel-kwin-grant-", 0), 0u);
}

TEST(KdeGrant, PathsThatAnExecLineCannotCarryAreRefused) {
  for (const std::string path : {"relative/handrel", "", "/a\"b/handrel", "/a\\b/handrel", "/a$b/handrel",
                                 "/a`b/handrel", "/100%/handrel", "/a\nb/handrel"})
    EXPECT_FALSE(grantEntryText(path)) << path;
}

TEST(KdeScriptLiterals, AreJsonStringsOfPlainAscii) {
  for (const std::string text : {"plain", "quote \" and backslash \\", "line\nbreak", "</script>", "한글 😀",
                                 "\xe2\x80\xa8 separator", "\x01 control"}) {
    const std::string literal = jsonLiteral(text);
    for (unsigned char c : literal) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << literal;
    EXPECT_EQ(Json::parse(literal).get<std::string>(), text);
  }
  // Text that is not UTF-8 still makes a literal, with replacement characters.
  EXPECT_EQ(Json::parse(jsonLiteral("\xff")).get<std::string>(), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace handrel::linux_desktop
