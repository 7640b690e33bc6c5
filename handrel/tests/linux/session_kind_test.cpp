// The choice of desktop from the session's variables and bus names.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/linux/session/session_kind.h"

namespace handrel::linux_desktop {
namespace {

struct Case {
  const char* what;
  SessionEnvironment environment;
  std::set<std::string> ownedNames;
  SessionKind expected;
  const char* noteMentions;  // a phrase the note must hold (empty: no note)
};

SessionEnvironment env(std::string override, std::string wayland, std::string display, std::string type,
                       std::string desktop) {
  SessionEnvironment e;
  e.override = std::move(override);
  e.waylandDisplay = std::move(wayland);
  e.display = std::move(display);
  e.sessionType = std::move(type);
  e.currentDesktop = std::move(desktop);
  return e;
}

TEST(SessionKind, ChoosesTheDesktopOfTheSession) {
  const Case cases[] = {
      {"plain X11", env("", "", ":1", "x11", ""), {}, SessionKind::X11, ""},
      {"X11 without a session type", env("", "", ":0", "", "XFCE"), {}, SessionKind::X11, ""},
      {"nothing at all", env("", "", "", "", ""), {}, SessionKind::None, "no display server"},
      {"GNOME on Wayland with Xwayland", env("", "wayland-0", ":2", "wayland", "GNOME"), {}, SessionKind::Gnome, ""},
      {"Ubuntu's GNOME list", env("", "wayland-0", "", "wayland", "ubuntu:GNOME"), {}, SessionKind::Gnome, ""},
      {"KDE on Wayland", env("", "wayland-0", ":1", "wayland", "KDE"), {}, SessionKind::Kde, ""},
      {"GNOME on Xorg is X11", env("", "", ":0", "x11", "GNOME"), {}, SessionKind::X11, ""},
      {"session type alone says Wayland", env("", "", "", "wayland", "kde"), {}, SessionKind::Kde, ""},
      {"desktop unnamed, GNOME Shell on the bus", env("", "wayland-0", ":1", "", ""), {"org.gnome.Shell"},
       SessionKind::Gnome, ""},
      {"desktop unnamed, KWin on the bus", env("", "wayland-0", "", "", ""), {"org.kde.KWin"}, SessionKind::Kde, ""},
      {"another compositor with Xwayland", env("", "wayland-1", ":3", "wayland", "sway"), {}, SessionKind::X11,
       "only X11 applications"},
      {"another compositor without Xwayland", env("", "wayland-1", "", "wayland", "sway"), {}, SessionKind::None,
       "no Xwayland"},
      {"override to X11 inside GNOME", env("x11", "wayland-0", ":2", "wayland", "GNOME"), {}, SessionKind::X11,
       "HANDREL_SESSION=x11"},
      {"override to GNOME", env("GNOME", "", "", "", ""), {}, SessionKind::Gnome, "HANDREL_SESSION=gnome"},
      {"unknown override is ignored", env("weston", "", ":1", "x11", ""), {}, SessionKind::X11, "ignored"},
  };
  for (const Case& c : cases) {
    SessionEnvironment environment = c.environment;
    environment.busNameOwned = [&c](const std::string& name) { return c.ownedNames.count(name) > 0; };
    const SessionChoice choice = chooseSession(environment);
    EXPECT_EQ(choice.kind, c.expected) << c.what;
    if (*c.noteMentions) {
      EXPECT_NE(choice.note.find(c.noteMentions), std::string::npos) << c.what << ": " << choice.note;
    } else {
      EXPECT_EQ(choice.note, "") << c.what;
    }
  }
}

TEST(SessionKind, AsksTheBusOnlyWhenTheVariablesLeaveTheCompositorOpen) {
  int asked = 0;
  SessionEnvironment environment = env("", "wayland-0", "", "wayland", "GNOME");
  environment.busNameOwned = [&asked](const std::string&) { return ++asked, false; };
  EXPECT_EQ(chooseSession(environment).kind, SessionKind::Gnome);
  EXPECT_EQ(asked, 0);
  environment.currentDesktop = "";
  EXPECT_EQ(chooseSession(environment).kind, SessionKind::None);
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace handrel::linux_desktop
