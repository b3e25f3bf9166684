// rukcl's command ids: menu 3, the toolbar, accelerator table 3 and the
// framework's own commands, with the control ids of the frame's bars.
#pragma once

#include <cstdint>

namespace san::cmd {

// File
inline constexpr uint32_t kOpenConfiguration = 32839;
inline constexpr uint32_t kSaveConfiguration = 32840;
inline constexpr uint32_t kClearConfiguration = 32997;
inline constexpr uint32_t kExit = 57665; // ID_APP_EXIT
// View
inline constexpr uint32_t kGlobalStatusView = 32851;
inline constexpr uint32_t kControllerView = 32874;
inline constexpr uint32_t kLogViewer = 32799;
inline constexpr uint32_t kInitializeStatus = 32981;
inline constexpr uint32_t kRebuildStatus = 32983;
inline constexpr uint32_t kConsistencyCheckStatus = 32984;
inline constexpr uint32_t kExpandCapacityStatus = 32992;
inline constexpr uint32_t kLongOpStatus = 33024;
// Administration
inline constexpr uint32_t kSignOn = 32821;
inline constexpr uint32_t kDefineServerGroups = 32849;
inline constexpr uint32_t kConfigurationWizard = 32865;
inline constexpr uint32_t kInitializeLogicalDrives = 32993;
inline constexpr uint32_t kControllerInformation = 33000;
inline constexpr uint32_t kEnclosureInformation = 33014;
inline constexpr uint32_t kControllerOptions = 32869;
inline constexpr uint32_t kPhysicalDeviceOptions = 33016;
inline constexpr uint32_t kIntelligentBbu = 32998;
inline constexpr uint32_t kScanDevices = 32982;
inline constexpr uint32_t kSettings = 32996;
inline constexpr uint32_t kPreferences = 33023;
// Advanced Functions
inline constexpr uint32_t kFlashUtility = 33010;
inline constexpr uint32_t kShutdown = 33013;
inline constexpr uint32_t kSesDownload = 33019;
inline constexpr uint32_t kEnclosureDiscovery = 33020;
inline constexpr uint32_t kRetrieveDebugDump = 33022;
// Window
inline constexpr uint32_t kWindowTile = 57651;    // ID_WINDOW_TILE_HORZ
inline constexpr uint32_t kWindowCascade = 57650; // ID_WINDOW_CASCADE
inline constexpr uint32_t kNextPane = 57680;      // ID_NEXT_PANE (F6)
inline constexpr uint32_t kPrevPane = 57681;      // ID_PREV_PANE (Shift+F6)
// Help
inline constexpr uint32_t kHelpContents = 57667;  // ID_HELP_INDEX
inline constexpr uint32_t kAppAbout = 57664;      // ID_APP_ABOUT
inline constexpr uint32_t kHelp = 57670;          // ID_HELP (F1)
inline constexpr uint32_t kContextHelp = 57669;   // ID_CONTEXT_HELP (Shift+F1)
inline constexpr uint32_t kDefaultHelp = 57671;   // ID_DEFAULT_HELP
// Without a menu item
inline constexpr uint32_t kStopAlarm = 33003;
inline constexpr uint32_t kGroupCombo = 32850;
inline constexpr uint32_t kControllerCombo = 32999;

// The help context of the main frame (HID_BASE_RESOURCE + frame resource 3):
// F1 asks it when no view answers.
inline constexpr uint32_t kMainFrameHelpId = 0x20003;

} // namespace san::cmd
