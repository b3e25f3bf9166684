// Alert sounds: the player command of "platform.ini" with the sound file as
// its own last argument, else the Qt beep.
#pragma once

#include <string>

#include "clients/platform/platform_settings.h"

namespace plat {

// Starts the player for file (not waited for), or beeps when no command is
// set or the file is empty. Returns 0, or the errno of the failed start.
int PlaySoundFile(const PlatformSettings &settings, const std::string &file);

} // namespace plat
