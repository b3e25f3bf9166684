// The layout both clients' "More Information" dialog (dialog 698) shares:
// an event's source, device address and description (statics 684, 687,
// 690), the cause (605) and the required action (606), and OK.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

namespace common {

// What a viewer row hands to the dialog.
struct EventInfo {
  int32_t code = -1;
  std::string id_text, severity, source, device_address, description;
};

// Fills dialog (which has no layout yet) with the controls, title and texts.
void BuildEventInfoDialog(QDialog &dialog, const std::string &title, const EventInfo &info, const std::string &cause,
                          const std::string &action);

} // namespace common
