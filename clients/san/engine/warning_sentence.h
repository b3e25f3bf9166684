// What the typed-YES WARNING dialog says: the sentence of each warning code
// (the word that confirms is common::IsConfirmationWord).
#pragma once

#include <string>

namespace san {

// Warning codes: which operation asks.
inline constexpr int kWarnConfiguration = 0;  // configuration commit, Open and Clear Configuration
inline constexpr int kWarnFlash = 1;          // controller firmware download
inline constexpr int kWarnInitialize = 2;     // Initialize Logical Drives
inline constexpr int kWarnSesFirmware = 3;    // enclosure firmware download
inline constexpr int kWarnMakeOffline = 4;    // Make Offline
inline constexpr int kWarnPrepareRemove = 5;  // Prepare to Remove

// WarningSentence: the sentence of code; "" for a code without one. Code
// 0 warns of lost data while the controller has logical drives and the
// wizard mode creates or rewrites the configuration (New, Edit, Open
// Configuration, assisted New, automatic New); otherwise of a change.
std::string WarningSentence(int code, int logical_drive_count, int wizard_mode);

} // namespace san
