// How the application opens the configuration wizard: the wizard command
// (32865), the Open Configuration command's sheet on an older file, and
// the start-assistant question of the controller window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace san {

class CClientApp;
class CRaidSheet;

// OnConfigurationWizard: WizardMode 255, the planned logical drives and
// hot spares cleared, and a new sheet with the wizard's name and the
// controller label over the controller window.
void OnConfigurationWizard(CClientApp &app);
// OpenConfigurationWizard: the sheet on a configuration file just read
// (mode 4) with the file's 64 parameter bytes and the stripe sizes in KB.
void OpenConfigurationWizard(CClientApp &app, int mode, const std::array<uint8_t, 64> &parameters,
                             uint32_t controller_stripe_kb, uint32_t saved_stripe_kb);
// OpenSheet: a new modeless sheet with caption over the controller
// window (the frame without one), kept as the application's wizard.
CRaidSheet *OpenSheet(CClientApp &app, const std::string &caption);
// StartAssistant: the start-assistant question, modal over the frame.
void RunStartAssistant(CClientApp &app);

// InstallWizard: the wizard command with its rule, the Open Configuration
// hook and the dialog openers' start assistant (the program's start sets
// them).
void InstallWizard(CClientApp &app);

} // namespace san
