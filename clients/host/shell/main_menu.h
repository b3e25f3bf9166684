// Menu 3 of kiv2cl's main frame, its toolbar and accelerator table 3, as
// tables, and the command ids the shell itself handles. Every menu item
// and toolbar button is a QAction named "idc<command id>" that runs its
// command through the application's command router; an id the router does
// not know stays disabled.
#pragma once

#include <array>
#include <cstdint>

#include "clients/common/shell/command_tables.h"

namespace host {

namespace cmd {
inline constexpr uint32_t kSignOn = 32821;
inline constexpr uint32_t kDefineServerGroups = 32849;
inline constexpr uint32_t kGroupCombo = 32850;   // also "Select Current Server Group..."
inline constexpr uint32_t kControllerView = 32874;
inline constexpr uint32_t kControllerCombo = 32999; // also "Select Current Controller..."
inline constexpr uint32_t kConfigurationWizard = 32865;
inline constexpr uint32_t kOpenConfiguration = 32839;
inline constexpr uint32_t kSaveConfiguration = 32840;
inline constexpr uint32_t kClearConfiguration = 32997;
inline constexpr uint32_t kGlobalStatusView = 32851;
inline constexpr uint32_t kLogViewer = 32799;
inline constexpr uint32_t kForegroundInitStatus = 32981;
inline constexpr uint32_t kBackgroundInitStatus = 33020;
inline constexpr uint32_t kRebuildStatus = 32983;
inline constexpr uint32_t kCheckStatus = 32984;
inline constexpr uint32_t kExpandStatus = 32992;
inline constexpr uint32_t kPatrolReadStatus = 33019;
inline constexpr uint32_t kErrorTable = 33001;
inline constexpr uint32_t kClusterMap = 33021;
inline constexpr uint32_t kInitLogicalDrives = 32993;
inline constexpr uint32_t kControllerInformation = 33000;
inline constexpr uint32_t kEnclosureInformation = 33014;
inline constexpr uint32_t kControllerOptions = 32869;
inline constexpr uint32_t kPhysicalDeviceOptions = 33016;
inline constexpr uint32_t kIntelligentBbu = 32998;
inline constexpr uint32_t kScanDevices = 32982;
inline constexpr uint32_t kFlashUtility = 33010;
inline constexpr uint32_t kPathConsole = 33018;
inline constexpr uint32_t kSettings = 32996;
inline constexpr uint32_t kStatistics = 32771;   // no menu item: the information dialog's button
inline constexpr uint32_t kResetAlarmSound = 33003; // accelerator Ctrl+R
inline constexpr uint32_t kAbout = 57664;
inline constexpr uint32_t kExit = 57665;
inline constexpr uint32_t kWindowCascade = 57650;
inline constexpr uint32_t kWindowTile = 57651;
inline constexpr uint32_t kHelpContents = 57667;
inline constexpr uint32_t kContextHelp = 57669;
inline constexpr uint32_t kHelp = 57670;
inline constexpr uint32_t kDefaultHelp = 57671;
inline constexpr uint32_t kNextPane = 57680;
inline constexpr uint32_t kPrevPane = 57681;
} // namespace cmd

using common::MenuItemRecord; // 32865's text is the wizard's name

inline constexpr std::array<const char *, 5> kMenuTitles = {"&File", "&View", "&Administration", "&Window", "&Help"};

extern const std::array<MenuItemRecord, 40> kMainMenu;

// The toolbar's 11 items: command ids, 0 for a separator.
inline constexpr std::array<uint32_t, 11> kToolbarItems = {32865, 32982, 0, 33000, 33001, 0,
                                                           32821, 32996, 0, 57667, 0};

using common::AcceleratorRecord;
extern const std::array<AcceleratorRecord, 10> kAccelerators;

// The items that show a check mark: the views that are open.
inline constexpr std::array<uint32_t, 3> kCheckedItems = {cmd::kGlobalStatusView, cmd::kLogViewer,
                                                          cmd::kControllerView};

} // namespace host
