// Help of the Statistics View's pages and dialogs: each window's pairs of
// control id and help context, ending in control 0 (InstallSettingsHelp,
// shell/settings_controls.h; launcher/kiv2cl_help.def names their pages). The
// Bar Graph, Pie Graph, Capture Data and Display Data contexts are the help
// file's own; the Settings page's, the Line Graph page's and the Graph
// Options dialog's are ours.
#pragma once

#include <cstdint>

namespace host {

// Settings page (dialog 2355).
inline constexpr uint32_t kSettingsPageHelp[] = {
    632, 0x20F80, 224, 0x20F81, 628, 0x20F82, 609, 0x20F83, 616, 0x20F84, 668, 0x20F85, 671, 0x20F86,
    673, 0x20F87, 675, 0x20F88, 677, 0x20F89, 641, 0x20F8A, 656, 0x20F8B, 659, 0x20F8C, 650, 0x20F8D,
    637, 0x20F8E, 686, 0x20F8F, 692, 0x20F90, 653, 0x20F91, 644, 0x20F92, 647, 0x20F93, 64, 0x20F94, 0};

// Line Graph page (dialog 694).
inline constexpr uint32_t kLineGraphPageHelp[] = {
    2033, 0x20FA0, 2029, 0x20FA1, 169, 0x20FA2, 2031, 0x20FA3, 2052, 0x20FA4, 1823, 0x20FA5,
    2041, 0x20FA6, 2042, 0x20FA7, 282, 0x20FA8, 587, 0x20FA9, 64, 0x20FAA, 0};

// Graph Options dialog (686).
inline constexpr uint32_t kGraphOptionsHelp[] = {2046, 0x20FB0, 2048, 0x20FB1, 2050, 0x20FB2, 2057, 0x20FB3,
                                                 2051, 0x20FB4, 1,    0x20FB5, 2,    0x20FB6, 0};

// Bar Graph page (dialog 2356).
inline constexpr uint32_t kBarGraphPageHelp[] = {2031, 0x2068A, 694, 0x2068B, 64, 0x2068C, 345, 0x2068D, 0};

// Pie Graph page (dialog 2357).
inline constexpr uint32_t kPieGraphPageHelp[] = {64, 0x20690, 2031, 0x20691, 709, 0x20692, 0};

// Capture Data dialog (706).
inline constexpr uint32_t kCaptureDataHelp[] = {695, 0x20680, 599, 0x20681, 699, 0x20682,
                                                701, 0x20683, 1,   0x20684, 2,   0x20685, 0};

// Display Data dialog (707).
inline constexpr uint32_t kDisplayDataHelp[] = {1, 0x20686, 2, 0x20687, 706, 0x20688, 599, 0x20689, 0};

} // namespace host
