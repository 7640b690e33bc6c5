#!/usr/bin/env bash
# Writes user-level overrides of Debian's Firefox ESR and Chromium desktop
# entries (firefox-esr.desktop, chromium.desktop) into the desktop's own
# $XDG_DATA_HOME/applications, so that handrel's "launch" starts each browser
# the way a headless run as root needs: a fresh profile in PROFILES (created
# empty by this script; the caller removes it), no first-run pages, no
# telemetry, updates, sync or background network traffic, and for Chromium
# no sandbox (it refuses to start as root with one). Run it inside a desktop
# that scripts/desktop/run.sh or start.sh started, before handrel reads its
# catalogue.
#
#   scripts/desktop/browser-entries.sh PROFILES
#
# Exit status 1 with the reason on standard error when XDG_DATA_HOME is not
# set or PROFILES already holds files.
set -euo pipefail
profiles="${1:-}"
if [ -z "$profiles" ] || [ -z "${XDG_DATA_HOME:-}" ]; then
  echo "usage: scripts/desktop/browser-entries.sh PROFILES (inside a desktop: XDG_DATA_HOME set)" >&2
  exit 1
fi
profiles="$(realpath -m "$profiles")"
case "$profiles" in
  *[\"\`\$\\]*) echo "browser-entries: the profile folder's name holds a character Exec reserves" >&2; exit 1 ;;
esac
mkdir -p "$profiles"
if [ -n "$(ls -A "$profiles")" ]; then
  echo "browser-entries: $profiles is not empty; the profiles must be fresh" >&2
  exit 1
fi
mkdir -p "$profiles/firefox" "$profiles/chromium" "$XDG_DATA_HOME/applications"

# Firefox: preferences read at start-up from the profile's user.js.
cat >"$profiles/firefox/user.js" <<'PREFS'
// First run, welcome and start pages: a blank window.
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.firstrunSkipsHomepage", true);
user_pref("browser.startup.homepage", "about:blank");
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.startup.page", 0);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.newtab.preload", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("datareporting.policy.firstRunURL", "");
user_pref("trailhead.firstrun.didSeeAboutWelcome", true);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.uitour.enabled", false);
// Telemetry and studies.
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("toolkit.telemetry.unified", false);
user_pref("toolkit.telemetry.archive.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("app.shield.optoutstudies.enabled", false);
user_pref("browser.discovery.enabled", false);
// Updates of the application, add-ons, plugins, search engines, regions.
user_pref("app.update.auto", false);
user_pref("app.update.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("extensions.systemAddon.update.enabled", false);
user_pref("media.gmp-manager.updateEnabled", false);
user_pref("browser.search.update", false);
user_pref("browser.region.update.enabled", false);
user_pref("browser.safebrowsing.update.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
// Network probing and speculative connections.
user_pref("network.connectivity-service.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("network.http.speculative-parallel-limit", 0);
user_pref("network.trr.mode", 5);
// The address bar: no suggestion lists over the page while an address is typed.
user_pref("browser.urlbar.suggest.topsites", false);
user_pref("browser.urlbar.suggest.searches", false);
user_pref("browser.urlbar.suggest.history", false);
user_pref("browser.urlbar.suggest.bookmark", false);
user_pref("browser.urlbar.suggest.openpage", false);
user_pref("browser.urlbar.suggest.engines", false);
user_pref("browser.search.suggest.enabled", false);
PREFS

# Exec arguments of a desktop entry, each in double quotes (the profile
# path may hold spaces; the characters that would need escaping inside the
# quotes are refused above).
exec_line() {
  local out="" arg
  for arg in "$@"; do out+="${out:+ }\"$arg\""; done
  printf '%s' "$out"
}

cat >"$XDG_DATA_HOME/applications/firefox-esr.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Firefox ESR
Exec=$(exec_line /usr/lib/firefox-esr/firefox-esr -no-remote -profile "$profiles/firefox") %u
Icon=firefox-esr
StartupWMClass=firefox-esr
Categories=Network;WebBrowser;
ENTRY

cat >"$XDG_DATA_HOME/applications/chromium.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Chromium Web Browser
Exec=$(exec_line /usr/bin/chromium --no-sandbox "--user-data-dir=$profiles/chromium" --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --disable-quic \
  --password-store=basic) %U
Icon=chromium
StartupWMClass=chromium
Categories=Network;WebBrowser;
ENTRY
