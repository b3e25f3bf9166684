// What the typed-YES WARNING dialog says and accepts: the sentence of each
// warning code and the typed word that confirms.
#pragma once

#include <string>
#include <string_view>

namespace san {

// Warning codes: which operation asks.
inline constexpr int kWarnConfiguration = 0;  // configuration commit, Open and Clear Configuration
inline constexpr int kWarnFlash = 1;          // controller firmware download
inline constexpr int kWarnInitialize = 2;     // Initialize Logical Drives
inline constexpr int kWarnSesFirmware = 3;    // enclosure firmware download
inline constexpr int kWarnMakeOffline = 4;    // Make Offline
inline constexpr int kWarnPrepareRemove = 5;  // Prepare to Remove

// The longest sentence the dialog's static shows.
inline constexpr size_t kWarningSentenceMax = 96;
// The longest word its edit takes.
inline constexpr int kConfirmWordMax = 5;

// WarningSentence: the sentence of code; "" for a code without one. Code
// 0 warns of lost data while the controller has logical drives and the
// wizard mode creates or rewrites the configuration (New, Edit, Open
// Configuration, assisted New, automatic New); otherwise of a change.
std::string WarningSentence(int code, int logical_drive_count, int wizard_mode);

// IsConfirmationWord: the typed word equals "Yes" without regard to case;
// blanks count ("YES " does not confirm).
bool IsConfirmationWord(std::string_view typed);

} // namespace san
