// The command table, in dispatch order. Each row names a command and the
// function that reads its arguments and builds its reply; the functions live
// with the subsystem that does the work.
//
// Order of the full table: trusted, apps, front, previous_front, installed,
// icon, displays, windows, window_at, activate, launch, raise, move, click,
// drag, move_mouse, type, key, scroll, cursor, idle, ax, read_text, ax_at,
// press, focus, find, act, set_value, capture.

#include "accessibility/accessibility_commands.h"
#include "accessibility/search_command.h"
#include "apps/app_commands.h"
#include "apps/catalogue_commands.h"
#include "capture/capture_command.h"
#include "channel/dispatcher.h"
#include "channel/status_commands.h"
#include "input/input_commands.h"
#include "windows/window_commands.h"

namespace handrel {

const std::vector<Command>& commandTable() {
  static const std::vector<Command> table = {
      {"trusted", cmdTrusted},
      {"apps", cmdApps},
      {"front", cmdFront},
      {"previous_front", cmdPreviousFront},
      {"installed", cmdInstalled},
      {"icon", cmdIcon},
      {"displays", cmdDisplays},
      {"windows", cmdWindows},
      {"window_at", cmdWindowAt},
      {"activate", cmdActivate},
      {"launch", cmdLaunch},
      {"raise", cmdRaise},
      {"move", cmdMove},
      {"click", cmdClick},
      {"drag", cmdDrag},
      {"move_mouse", cmdMoveMouse},
      {"type", cmdType},
      {"key", cmdKey},
      {"scroll", cmdScroll},
      {"cursor", cmdCursor},
      {"idle", cmdIdle},
      {"ax", cmdAx},
      {"read_text", cmdReadText},
      {"ax_at", cmdAxAt},
      {"press", cmdPress},
      {"focus", cmdFocus},
      {"find", cmdFind},
      {"act", cmdAct},
      {"set_value", cmdSetValue},
      {"capture", cmdCapture},
  };
  return table;
}

}  // namespace handrel
