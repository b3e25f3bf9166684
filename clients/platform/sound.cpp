/*
 * Splits the player command into arguments before adding the file, so a path with spaces stays one
 * argument; otherwise just beeps.
 */
#include "clients/platform/sound.h"

#include <QApplication>
#include <cerrno>

#include "clients/platform/process.h"

namespace plat {

int PlaySoundFile(const PlatformSettings &settings, const std::string &file) {
  std::vector<std::string> argv = SplitCommandLine(settings.sound_command);
  if (argv.empty() || file.empty()) {
    QApplication::beep();
    return 0;
  }
  argv.push_back(file);
  return StartDetachedProgram(argv) > 0 ? 0 : errno;
}

} // namespace plat
