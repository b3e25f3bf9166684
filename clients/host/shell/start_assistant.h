// Whether to offer the configuration assistant for the controller just
// chosen (the main frame's controller box, the controller selection
// dialog, the controller view's refresh ask the one function), and the
// offer itself: dialog 723's question, as a box until that dialog comes.
#pragma once

#include "clients/host/shell/client_app.h"

namespace host {

// ShouldOfferStartAssistant: the view's last device load found an
// unconfigured disk, the start-assistant setting is on, no statistics
// sheet is open, no configuration session runs, the user is an
// administrator and the current controller's activity entry on the current
// server is idle.
bool ShouldOfferStartAssistant(const CClientApp &app, bool unconfigured_disk);

// The offer: the assistant's dialog when its module brought it, else the
// question "Start RAID Config Assistant ..." as a box; Yes runs the wizard
// command (32865) once the question has gone.
inline constexpr const char *kStartAssistantText = "Start RAID Config Assistant ...";
void RunStartAssistantQuestion(CClientApp &app);

} // namespace host
