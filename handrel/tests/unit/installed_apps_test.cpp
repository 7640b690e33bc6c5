// The installed-applications catalogue over a simulated file tree: roots and
// their order, the two-level scan, first-wins by identifier, the naming
// steps and the cache.

#include <gtest/gtest.h>

#include "apps/installed_apps.h"
#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

// Builds one bundle entry for a scene. Fields in extra are merged last, so they add to the entry
// and would replace a path or id of the same key.
Json bundle(const std::string& path, const std::string& id, Json extra = Json::object()) {
  Json out = {{"path", path}, {"bundle_id", id}};
  out.update(extra);
  return out;
}

// Asks for the catalogue through the full command path and returns just the list. The size check
// makes sure the reply carries nothing besides the list and its id.
Json installed(SimHarness& h) {
  Json reply = h.call(Json{{"cmd", "installed"}});
  EXPECT_EQ(reply.size(), 2u);  // "apps" and "id"
  return reply["apps"];
}

// Keeps the order of the reply, so comparing the result checks the sequence of the catalogue as
// well as its contents.
std::vector<std::string> paths(const Json& apps) {
  std::vector<std::string> out;
  for (const Json& app : apps) out.push_back(app["path"]);
  return out;
}

TEST(Installed, ScansTheRootsInOrderTwoLevelsDeepFirstIdentifierWins) {
  // Entries that must not appear each break one rule. Go.app lies three levels down, Inner.app
  // sits inside another bundle, Loud.APP has the wrong case, and others have an empty id, no id or
  // cannot be loaded. A plain file called readme.app does not count as a bundle either.
  Json scene = {
      {"home", "/Users/kim"},
      {"bundles", Json::array({
                      bundle("/Users/kim/Applications/Notes.app", "com.example.notes"),
                      bundle("/Users/kim/Applications/Own.app", "com.example.own"),
                      bundle("/System/Applications/Utilities/Console.app", "com.example.console"),
                      bundle("/System/Applications/Notes.app", "com.example.notes"),
                      bundle("/Applications/Notes.app", "com.example.notes"),
                      bundle("/Applications/Games/Chess.app", "com.example.chess"),
                      bundle("/Applications/Games/Deep/Go.app", "com.example.go"),
                      bundle("/Applications/Games/Chess.app/Contents/Helpers/Inner.app", "com.example.inner"),
                      bundle("/Applications/Utilities/Terminal.app", "com.example.terminal"),
                      bundle("/Applications/Loud.APP", "com.example.loud"),
                      bundle("/Applications/Folder/Loud.APP", "com.example.loud2"),
                      bundle("/Applications/Anonymous.app", ""),
                      bundle("/Applications/Broken.app", "com.example.broken", {{"loadable", false}}),
                      {{"path", "/Applications/NoId.app"}},
                      bundle("/Applications/Zed.app", "com.example.chess"),
                  })},
      {"files", Json::array({{{"path", "/Applications/readme.app"}},  // a file named like a bundle
                             {{"path", "/Applications/notes.txt"}}})},
  };
  SimHarness h(scene);
  // The roots come as /Applications, /System/Applications, then the home folder, whatever the
  // scene's order. So Notes is taken from /Applications although the home copy is listed first.
  // Within a root the names are in order: Games is reached before Zed.app, so Chess.app keeps
  // com.example.chess.
  EXPECT_EQ(paths(installed(h)), (std::vector<std::string>{
                                     "/Applications/Games/Chess.app",
                                     "/Applications/Notes.app",
                                     "/Applications/Utilities/Terminal.app",
                                     "/System/Applications/Utilities/Console.app",
                                     "/Users/kim/Applications/Own.app",
                                 }));
}

TEST(Installed, SkipsFoldersThatCannotBeListed) {
  // One folder is locked at each level: a subfolder of /Applications and the root
  // /System/Applications itself. Both lose their contents without an error, and the scan goes on
  // to the next root. The scene sets no home, and the result shows /Users/user used in its place.
  Json scene = {
      {"bundles", Json::array({bundle("/Applications/Locked/Inside.app", "com.example.inside"),
                               bundle("/System/Applications/Calc.app", "com.example.calc"),
                               bundle("/Users/user/Applications/Mine.app", "com.example.mine")})},
      {"files", Json::array({{{"path", "/Applications/Locked"}, {"directory", true}, {"listable", false}},
                             {{"path", "/System/Applications"}, {"directory", true}, {"listable", false}}})},
  };
  SimHarness h(scene);
  EXPECT_EQ(paths(installed(h)), (std::vector<std::string>{"/Users/user/Applications/Mine.app"}));
}

// One row of the naming table: the fields that differ from a bare App.app and the two names they
// should lead to.
struct NamingCase {
  const char* why;
  Json bundle;  // fields of the bundle entry besides path and id
  const char* name;
  const char* altName;
};

TEST(Installed, NamesByIndexThenLocalizedTableThenFileManager) {
  // The display name and bundle name differ under ko, so a result shows which key was read.
  // English has a value of its own to expose a wrong choice of language.
  const Json koTable = {{"ko", {{"CFBundleDisplayName", "메모"}, {"CFBundleName", "메모장"}}},
                        {"en", {{"CFBundleDisplayName", "Notes"}}}};
  // The steps are tried in turn: a non-empty string from the index, then the table entry for the
  // chosen localization, then the file manager's name. An unusable value moves on to the next
  // step; a display name of 7 does not lead to CFBundleName beside it. One .app ending is cut, so
  // Double.app.app becomes Double.app. The alternative name is CFBundleName from info if that is a
  // string, otherwise it equals the name.
  const NamingCase cases[] = {
      {"index name", {{"metadata_name", "Notes Index"}, {"info", {{"CFBundleName", "NotesBundle"}}}, {"loctable", koTable},
                      {"localizations", {"ko"}}},
       "Notes Index", "NotesBundle"},
      {"index name loses .app", {{"metadata_name", "Notes.app"}}, "Notes", "Notes"},
      {"empty index name falls through", {{"metadata_name", ""}}, "App", "App"},
      {"non-string index name falls through", {{"metadata_name", 42}, {"display_name", "Shown"}}, "Shown", "Shown"},
      {"localized display name", {{"localizations", {"en", "ko"}}, {"loctable", koTable}}, "메모", "메모"},
      {"localized with base language", {{"localizations", {"ko-KR"}}, {"loctable", {{"ko-KR", {{"CFBundleName", "메모장"}}}}}},
       "메모장", "메모장"},
      {"no matching language takes the first localization",
       {{"localizations", {"fr", "de"}}, {"loctable", {{"fr", {{"CFBundleDisplayName", "Bloc-notes.app"}}}}}},
       "Bloc-notes", "Bloc-notes"},
      {"non-string display name does not fall to CFBundleName",
       {{"localizations", {"ko"}}, {"loctable", {{"ko", {{"CFBundleDisplayName", 7}, {"CFBundleName", "메모장"}}}}}},
       "App", "App"},
      {"entry that is not a dictionary", {{"localizations", {"ko"}}, {"loctable", {{"ko", "메모"}}}}, "App", "App"},
      {"no entry for the language", {{"localizations", {"ko"}}, {"loctable", {{"en", {{"CFBundleName", "X"}}}}}},
       "App", "App"},
      {"malformed table", {{"localizations", {"ko"}}, {"loctable", "not a dictionary"}}, "App", "App"},
      {"no localizations", {{"loctable", koTable}}, "App", "App"},
      {"file manager name", {{"display_name", "Finder Name"}, {"info", {{"CFBundleName", 3}}}}, "Finder Name",
       "Finder Name"},
      {"file manager default keeps .app until trimmed", Json::object(), "App", "App"},
      {"only one .app is trimmed", {{"display_name", "Double.app.app"}}, "Double.app", "Double.app"},
      {"alt name from the information dictionary", {{"info", {{"CFBundleName", "Bundle Name"}}}}, "App",
       "Bundle Name"},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.why);
    Json entry = bundle("/Applications/App.app", "com.example.app", c.bundle);
    // A new harness for each row is needed because the catalogue is cached after its first use.
    // Korean comes first among the preferred languages, which decides the localized rows.
    SimHarness h(Json{{"preferred_languages", {"ko", "en"}}, {"bundles", {entry}}});
    Json apps = installed(h);
    // Stops here on an empty list, before the element below is accessed.
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0], (Json{{"bundle_id", "com.example.app"}, {"name", c.name}, {"alt_name", c.altName},
                             {"path", "/Applications/App.app"}}));
  }
}

TEST(Installed, ChoosesTheLocalizationForThePreferredLanguages) {
  // The bundle lists English first, so a Korean result can come only from the preferred languages,
  // not from the bundle's order.
  const Json entry = bundle("/Applications/App.app", "com.example.app",
                            {{"localizations", {"en", "ko"}},
                             {"loctable", {{"en", {{"CFBundleName", "Notes"}}}, {"ko", {{"CFBundleName", "메모"}}}}}});
  // The user's order decides: en before ko gives Notes. ko-KR matches the bundle's ko, and de,
  // which matches nothing, falls back to the first localization, en.
  const std::pair<Json, const char*> cases[] = {
      {Json::array({"ko"}), "메모"}, {Json::array({"en", "ko"}), "Notes"}, {Json::array({"ko-KR", "en"}), "메모"},
      {Json::array({"de"}), "Notes"},
  };
  for (const auto& [languages, name] : cases) {
    SimHarness h(Json{{"preferred_languages", languages}, {"bundles", {entry}}});
    EXPECT_EQ(installed(h)[0]["name"], name) << languages.dump();
  }
}

TEST(Installed, IsBuiltOnceAndKeptForTheLifeOfTheProcess) {
  SimHarness h(Json{{"bundles", {bundle("/Applications/A.app", "com.example.a")}}});
  // Nothing is scanned until the first request, which fills the cache.
  EXPECT_FALSE(h.state().installedCache);
  const Json first = installed(h);
  ASSERT_TRUE(h.state().installedCache);

  // The new bundle is on the simulated disk from here on, so an unchanged second reply proves that
  // it came from the cache.
  h.desktop().bundles.install(bundle("/Applications/B.app", "com.example.b"));
  EXPECT_EQ(installed(h), first);

  // A new process would see the new application.
  HelperState fresh;
  // The cache belongs to the state and not to the desktop: a new state over the same platform
  // scans again and finds both bundles.
  Context context{h.desktop().platform(), fresh, h.desktop().limits()};
  EXPECT_EQ(paths(installedApps(context)), (std::vector<std::string>{"/Applications/A.app", "/Applications/B.app"}));
}

// "Built but empty" has to differ from "not built yet". If an empty list counted as not built, the
// second request would scan again and return A.app.
TEST(Installed, CachesAnEmptyCatalogueToo) {
  SimHarness h;
  EXPECT_EQ(installed(h), Json::array());
  ASSERT_TRUE(h.state().installedCache);
  h.desktop().bundles.install(bundle("/Applications/A.app", "com.example.a"));
  EXPECT_EQ(installed(h), Json::array());
}

}  // namespace
}  // namespace handrel
