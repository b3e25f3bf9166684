// The layout both clients' "More Information" dialog (dialog 698) shares:
// an event's source, device address and description (statics 684, 687,
// 690), the cause (605) and the required action (606), and OK.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "clients/common/shell/context_help.h"

namespace common {

// What a viewer row hands to the dialog.
struct EventInfo {
  int32_t code = -1;
  std::string id_text, severity, source, device_address, description;
};

// The dialog's help: (control id, help context) pairs ending in 0; the
// contexts are the same in both clients' topic tables.
inline constexpr uint32_t kEventInfoHelpPairs[] = {605, 0x22021, 606, 0x22022, 1, 0x22023, 0, 0};

// Fills dialog (which has no layout yet) with the controls, title and texts;
// it answers F1 and the context menu through help (none: no help).
void BuildEventInfoDialog(QDialog &dialog, const std::string &title, const EventInfo &info, const std::string &cause,
                          const std::string &action, HelpFunction help);

} // namespace common
