# What the desktop demonstrations (demo.sh, demo-gnome.sh) share; sourced.

# demo_terminal_entry: the desktop entry that gives the demo's terminal its
# bundle identifier (demo-terminal.desktop, matched by its window class).
demo_terminal_entry() {
  mkdir -p "$XDG_DATA_HOME/applications"
  cat >"$XDG_DATA_HOME/applications/demo-terminal.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Demo terminal
Name[ko]=데모 터미널
Exec=xterm
StartupWMClass=demo-terminal
ENTRY
}

# main_display BUILD: the main display's id, which the server chooses.
main_display() {
  echo '{"cmd":"displays"}' | "$1/bin/handrel" 2>/dev/null | python3 -c '
import json, sys
print(next((d["id"] for d in json.load(sys.stdin)["displays"] if d["main"]), 0))'
}

# print_transcript BUILD LINE...: the lines as requests to one helper, each
# printed with its reply; long replies (icons, element lists) are cut for
# reading.
print_transcript() {
  local build="$1" k reply
  shift
  local lines=("$@") replies
  mapfile -t replies < <(printf '%s\n' "${lines[@]}" | "$build/bin/handrel")
  for k in "${!lines[@]}"; do
    reply="${replies[$k]:-<no reply>}"
    [ "${#reply}" -le 400 ] || reply="${reply:0:400}…"
    printf '> %s\n< %s\n' "${lines[$k]}" "$reply"
  done
}
