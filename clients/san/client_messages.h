// rukcl's private window messages. Each is posted (plat::PostWindowMessage)
// to a window the application keeps, the handler running later on the
// user-interface thread; "sent" ones run the handler at once. Parameters
// not named are 0. A server index indexes the Global Status view's list.
#pragma once

#include <cstdint>

namespace san {

// Global Status view: shows or refreshes the Reset Alarm Sound dialog.
inline constexpr uint32_t WM_SHOW_ALARM_DIALOG = 0x404;
// Global Status view, from its own timer (wParam: its selected server);
// no action.
inline constexpr uint32_t WM_STATUS_DEFERRED = 0x405;
// Global Status view, from event arrival: wParam the event code, lParam
// the server index << 16 | controller; probes that server again.
inline constexpr uint32_t WM_REPROBE_SERVER = 0x406;
// Global Status view outcome popups: wParam the logical drive, lParam the
// server index << 16 | controller.
inline constexpr uint32_t WM_CC_CANCELLED = 0x408;
inline constexpr uint32_t WM_CC_FAILED = 0x409;
inline constexpr uint32_t WM_CC_COMPLETED = 0x40a;
inline constexpr uint32_t WM_REBUILD_FAILED = 0x40b;
inline constexpr uint32_t WM_REBUILD_CANCELLED = 0x40c;
inline constexpr uint32_t WM_REBUILD_COMPLETED = 0x40d;
inline constexpr uint32_t WM_REBUILD_SOURCE_FAILED = 0x40e;
inline constexpr uint32_t WM_CC_FAILED_WITH_ERRORS = 0x40f;
// Main frame, from a second instance: read the hand-over file's command line.
inline constexpr uint32_t WM_NEW_COMMAND_LINE = 0x410;
// Main frame, to itself at the end of its creation: finish the start-up.
inline constexpr uint32_t WM_FINISH_STARTUP = 0x412;
// Global Status view: shows the Bad Data Block Warning dialog.
inline constexpr uint32_t WM_BAD_DATA_BLOCKS = 0x414;
// Controller window: creates the one modeless long-operation status dialog.
inline constexpr uint32_t WM_OPEN_LONGOP_STATUS = 0x41e;
// Controller window: creates the Initialize Status dialog (foreground mode).
inline constexpr uint32_t WM_OPEN_INIT_STATUS = 0x41f;
// Controller window, after a sign-on: reloads devices and logical drives.
inline constexpr uint32_t WM_REFRESH_CONTROLLER = 0x420;
// Controller window: creates the Initialize Status dialog (background mode).
inline constexpr uint32_t WM_OPEN_BGINIT_STATUS = 0x421;
// Target ID view, from event arrival: rereads its logical units.
inline constexpr uint32_t WM_RELOAD_TARGET_VIEW = 0x422;

} // namespace san
