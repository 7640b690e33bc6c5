// The command table, in dispatch order. Each row names a command and the
// function that reads its arguments, does the work (through its family's
// workers) and builds its reply; the comment names the file that holds it.

#include "accessibility/accessibility_commands.h"
#include "apps/app_commands.h"
#include "apps/catalogue_commands.h"
#include "capture/capture_command.h"
#include "channel/dispatcher.h"
#include "input/input_commands.h"
#include "windows/window_commands.h"

namespace handrel {

const std::vector<Command>& commandTable() {
  static const std::vector<Command> table = {
      {"trusted", cmdTrusted},               // accessibility/accessibility_commands.cpp
      {"apps", cmdApps},                     // apps/app_commands.cpp
      {"front", cmdFront},                   // apps/app_commands.cpp
      {"previous_front", cmdPreviousFront},  // apps/app_commands.cpp
      {"installed", cmdInstalled},           // apps/catalogue_commands.cpp
      {"icon", cmdIcon},                     // apps/catalogue_commands.cpp
      {"displays", cmdDisplays},             // windows/window_commands.cpp
      {"windows", cmdWindows},               // windows/window_commands.cpp
      {"window_at", cmdWindowAt},            // windows/window_commands.cpp
      {"activate", cmdActivate},             // apps/app_commands.cpp
      {"launch", cmdLaunch},                 // apps/app_commands.cpp
      {"raise", cmdRaise},                   // windows/window_commands.cpp
      {"move", cmdMove},                     // windows/window_commands.cpp
      {"click", cmdClick},                   // input/input_commands.cpp
      {"drag", cmdDrag},                     // input/input_commands.cpp
      {"move_mouse", cmdMoveMouse},          // input/input_commands.cpp
      {"type", cmdType},                     // input/input_commands.cpp
      {"key", cmdKey},                       // input/input_commands.cpp
      {"scroll", cmdScroll},                 // input/input_commands.cpp
      {"cursor", cmdCursor},                 // input/input_commands.cpp
      {"idle", cmdIdle},                     // input/input_commands.cpp
      {"ax", cmdAx},                         // accessibility/accessibility_commands.cpp
      {"read_text", cmdReadText},            // accessibility/accessibility_commands.cpp
      {"ax_at", cmdAxAt},                    // accessibility/accessibility_commands.cpp
      {"press", cmdPress},                   // accessibility/accessibility_commands.cpp
      {"focus", cmdFocus},                   // accessibility/accessibility_commands.cpp
      {"find", cmdFind},                     // accessibility/accessibility_commands.cpp
      {"act", cmdAct},                       // accessibility/accessibility_commands.cpp
      {"set_value", cmdSetValue},            // accessibility/accessibility_commands.cpp
      {"capture", cmdCapture},               // capture/capture_command.cpp
  };
  return table;
}

}  // namespace handrel
