// kiv2cl's own window messages (plat::PostWindowMessage carries them), by
// the window that takes them.
#pragma once

#include <cstdint>

namespace host {

// To the Global Status view.
constexpr uint32_t WM_SHOW_ALARM_DIALOG = 0x404;
constexpr uint32_t WM_REPROBE_SERVER = 0x406; // wParam event code, lParam server << 16 | controller
// Outcome notices: wParam the logical drive (LUN byte) or channel << 8 |
// target, lParam server << 16 | controller.
constexpr uint32_t WM_CC_CANCELLED = 0x408;
constexpr uint32_t WM_CC_FAILED = 0x409;
constexpr uint32_t WM_CC_COMPLETED = 0x40A;
constexpr uint32_t WM_REBUILD_FAILED = 0x40B;
constexpr uint32_t WM_REBUILD_CANCELLED = 0x40C;
constexpr uint32_t WM_REBUILD_COMPLETED = 0x40D;
constexpr uint32_t WM_REBUILD_SOURCE_FAILED = 0x40E;
constexpr uint32_t WM_CC_FAILED_WITH_ERRORS = 0x40F;
constexpr uint32_t WM_BAD_DATA_BLOCKS = 0x414;

// To the main frame.
constexpr uint32_t WM_NEW_COMMAND_LINE = 0x410;
constexpr uint32_t WM_FRAME_STARTUP = 0x412;

// To the controller view.
constexpr uint32_t WM_ERROR_TABLE_BAD_BLOCKS = 0x411;
constexpr uint32_t WM_ERROR_TABLE_REQUEST_SENSE = 0x413;
constexpr uint32_t WM_ERROR_TABLE_NVRAM_LOG = 0x415;
constexpr uint32_t WM_OPEN_LONGOP_STATUS = 0x41E;
constexpr uint32_t WM_OPEN_INIT_STATUS = 0x41F;
constexpr uint32_t WM_REFRESH_CONTROLLER = 0x420;
// The event handler's invalidation of the whole view, from the listener
// thread: the view repaints on its own thread.
constexpr uint32_t WM_INVALIDATE_VIEW = 0x421;
constexpr uint32_t WM_OPEN_BGINIT_STATUS = 0x423;

// To the Target ID view (nothing posts it today; the view still takes it).
constexpr uint32_t WM_RELOAD_TARGET_VIEW = 0x422;

} // namespace host
