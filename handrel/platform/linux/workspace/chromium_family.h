#pragma once
// Chromium-family applications: Chromium, the browsers built on it (Google
// Chrome, Brave, Edge, Vivaldi, Opera) and Electron applications. On Linux
// they keep their web content from the accessibility service unless started
// with the renderer accessibility switch; this file recognises them from
// their program and their command line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace handrel::linux_desktop {

// The switch that makes a Chromium-family application expose its content.
inline constexpr std::string_view kContentAccessibilitySwitch = "--force-renderer-accessibility";

// Whether the program at this path is Chromium-family: its file name, as
// given or after following symbolic links, is one of the browsers' own
// names; or its folder (for a program in a `bin` folder, also the folder
// above) holds Chromium's files: `resources/app.asar` (Electron), or
// `resources.pak` with one of `chrome_100_percent.pak`,
// `v8_context_snapshot.bin`, `snapshot_blob.bin`, `icudtl.dat`.
bool isChromiumFamily(const std::string& programPath);

// Whether a command line (program first) carries the switch before any
// "--": with or without a value, with Chromium's "--" or "-" prefix.
bool hasContentAccessibilitySwitch(const std::vector<std::string>& argv);

// The command with the switch added right after its program when the
// program is Chromium-family and the switch is absent; otherwise unchanged.
// `env NAME=VALUE… PROGRAM …` is read as PROGRAM's command; a program
// named without a folder is looked up on PATH.
std::vector<std::string> withContentExposed(std::vector<std::string> argv);

// Whether a running process with this executable and this command line (as
// /proc shows them) keeps its content from the accessibility service: a
// Chromium-family program without the switch. Chromium rewrites its process
// title, so /proc may show all its arguments joined by spaces in one.
bool withholdsContent(const std::string& executablePath, const std::vector<std::string>& commandLine);

// The same for a running process, read from /proc/PID/exe and
// /proc/PID/cmdline (the main process of a browser is the one that owns its
// windows); false when the executable cannot be read.
bool processWithholdsContent(int32_t pid);

}  // namespace handrel::linux_desktop
