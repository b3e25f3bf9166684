// Open Configuration's way for an older configuration text file: read it,
// check its drives against the current controller, and hand it to the
// configuration wizard.
#pragma once

#include <cstdio>

namespace san {

class CServerConnection;
class ConfigEngine;

inline constexpr int kOldOpenStarted = 0;
inline constexpr int kOldOpenUnreadable = 1;   // "Could not open this file"
inline constexpr int kOldOpenIncompatible = 2; // the drives do not fit the controller

// Reads the older file from its position (the engine's hot-spare list
// cleared first). Every member of the file's drive groups must be an
// unconfigured drive of the controller with the size in MB the file
// records, and every hot spare an unconfigured drive; then the wizard
// opens through the client context with WizardMode 4, the file's 64
// parameter bytes (which the engine's stripe-size change then uses) and
// the stripe sizes they give. Returns kOldOpenStarted, or
// kOldOpenUnreadable / kOldOpenIncompatible after the box. The caller
// closes the file.
int OpenOlderConfiguration(CServerConnection &connection, ConfigEngine &engine, std::FILE *file);

} // namespace san
