// kiv2cl's menu commands beyond the shell's own: the configuration
// commands, the view toggles, the status commands, the windows of other
// modules (through the application's window makers), Intelligent BBU, Scan Devices, the
// path console, Settings, statistics and the alarm reset. Each is entered
// into the application's command router with its rule from the command
// table, so menu, toolbar and accelerators share them.
#pragma once

#include <cstdint>

namespace host {

struct CClientApp;
class CMainFrame;

// The texts of the commands' boxes.
inline constexpr const char *kNoBattery = "BBU physical battery is not connected or not installed.";
inline constexpr const char *kNoPathConsole =
    "Failed to get a path of TRELANCON.EXE (or GLOBRIN.EXE) from the registry.";
inline constexpr const char *kPutPathConsole = "Put TRELANCON.EXE (or GLOBRIN.EXE) on %s.";
inline constexpr const char *kScanFailed = "Scan devices failed.";
inline constexpr const char *kScanCompleted = "Scan devices completed.";
// The brand whose controllers scan slowly is told so first.
inline constexpr uint8_t kBrandWithSlowScan = 1;
inline constexpr const char *kScanNote = "NOTE: This operation may take 30+ seconds.";

void RegisterMenuCommands(CClientApp &app, CMainFrame &frame);

// IntelligentBbu (32998): the battery dialog of the controller's
// interface; on the old one a changed alarm threshold is sent, in
// minutes, under the controller lock. 0, or the threshold send's status
// (-1: the lock was refused).
int IntelligentBbu(CClientApp &app);

// PathConsole (33018): starts the path console program without
// arguments. 0 started, -1 not.
int PathConsole(CClientApp &app);

// ScanDevices (32982): the server's device scan with its outcome box, the
// controller list again, the selection kept and the view refreshed; an
// open wizard's Logical Drives pages come back and it repaints. Brand 1
// tells first that it takes a while. 0 or the scan's status.
int ScanDevices(CClientApp &app, CMainFrame &frame);

} // namespace host
