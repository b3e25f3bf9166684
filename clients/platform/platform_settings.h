// "platform.ini" in the client's data folder: what the stand-ins need that
// the Windows platform kept for itself.
//
//   [MAIL]   SERVER=smtp://127.0.0.1:25  SENDER=<client>@localhost
//            CONNECT_TIMEOUT=10  TIMEOUT=30 (seconds)
//   [SERIAL] COM1=/dev/ttyS0 ... COM4=/dev/ttyS3
//            TELNET=  (the device of port 5 and up: a pseudo-terminal, or
//            the Unix socket of a line redirector; none by default)
//   [SOUND]  COMMAND=  (a player; the sound file is passed as its last argument)
//   [SCRIPTS] TIME_LIMIT=60 (seconds an alert's script or program is
//            waited for; it runs on unwaited after that)
//
// A missing file, key or bad value gives the default; an empty SERVER
// stays empty (no mail server).
#pragma once

#include <array>
#include <string>

namespace plat {

struct PlatformSettings {
  std::string smtp_server = "smtp://127.0.0.1:25";
  std::string mail_sender;
  long mail_connect_timeout_s = 10;
  long mail_timeout_s = 30;
  std::array<std::string, 4> com_devices{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  std::string telnet_device; // "" when the platform has none
  std::string sound_command;
  long script_limit_s = 60;
};

// Reads "platform.ini" of data_folder; client names the default sender.
PlatformSettings LoadPlatformSettings(const std::string &data_folder, const std::string &client);

} // namespace plat
