/*
 * Maps a warning code to the fixed sentence of the confirmation dialog. Only the configuration
 * warning depends on more than its code.
 */
#include "clients/san/engine/warning_sentence.h"

#include <array>
#include <cctype>

#include "clients/san/engine/engine_types.h"

namespace san {

std::string WarningSentence(int code, int logical_drive_count, int wizard_mode) {
  switch (code) {
  case kWarnConfiguration: {
    constexpr std::array<int, 5> kDestructiveModes = {kWizardNew, kWizardEdit, kWizardOpenConfiguration,
                                                      kWizardAssistedNew, kWizardAutoNew};
    bool destructive = false;
    for (int mode : kDestructiveModes) destructive = destructive || mode == wizard_mode;
    // Both conditions must hold for the stronger sentence: New with no logical drives has nothing
    // to destroy and gives the milder one, and so does Add with 4 drives, because its mode is not
    // in the table.
    return logical_drive_count != 0 && destructive ? "Changing configuration is data destructive!"
                                                   : "Existing configuration will be changed!";
  }
  case kWarnFlash: return "Existing controller firmware will be changed!";
  case kWarnInitialize: return "All data on the selected Logical Drives will be lost!";
  case kWarnSesFirmware: return "The SES firmware will be changed! It will take several minutes.";
  case kWarnMakeOffline: return "Making a device offline may result in data loss!";
  case kWarnPrepareRemove: return "Drive will be spun down and removed from service.";
  default: return "";
  }
}

} // namespace san
