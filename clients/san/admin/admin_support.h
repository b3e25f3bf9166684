// Small helpers the administration dialogs share: boxes with their own
// caption, and the activity entry of a controller in the Global Status view.
#pragma once

#include <cstdint>
#include <string>

#include "clients/platform/interaction.h"
#include "clients/san/controller_activity.h"

namespace san {

class CClientApp;

// A box with caption (the product title when empty). Returns the answer,
// IDCANCEL without an interaction; with escape_cancels, also when the user
// leaves it by Escape or its close button (plat::BoxRequest).
int CaptionedBox(CClientApp &app, const std::string &text, const std::string &caption, plat::BoxIcon icon,
                 plat::BoxButtons buttons = plat::BoxButtons::Ok, int default_button = 0, bool escape_cancels = false);

// The activity entry of (server, controller); all zero without the view.
CControllerActivity ActivityOf(CClientApp &app, int server, int controller);
// Byte 1 (the long operation) of that entry; nothing without the view.
void SetLongOpActivity(CClientApp &app, int server, int controller, uint8_t value);
// Byte 2 (the initialisations) of that entry; nothing without the view.
void SetInitActivity(CClientApp &app, int server, int controller, uint8_t value);

} // namespace san
