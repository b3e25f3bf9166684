// Opening a configuration file (".ucf"): the reader checks that the file
// was saved for a controller of the current controller's mode and loads
// its sections into the engine's file-side buffers; the apply writes them
// to the current controller.
//
// Grammar (words whatever their case): "ZudaviduManager", the mode word
// ("FSIConfig" or "NonFSIConfig"), the date n/n/n and the time n:n:n;
// then in FSI mode "BeginNewHexConfig [ n ValidBytes ]", n hex bytes,
// "EndNewHexConfig", "BeginNewHexLunmap", up to 4608 hex bytes,
// "EndNewHexLunmap", "BeginHexControllerParameters", up to 128 hex bytes,
// "EndHexControllerParameters"; otherwise "BeginHexConfig", the image
// (4468 bytes for family 2, else 4660), "EndHexConfig", "BeginHexLunmap",
// up to 4608 hex bytes, "EndHexLunmap". Whatever follows is not read.
#pragma once

#include <cstdint>
#include <cstdio>

namespace san {

class CServerConnection;
class ConfigEngine;

// The bytes of a configuration stream one create request carries: what
// the link's buffer holds behind the pass-through frame.
inline constexpr uint32_t kMaxFileStream = 16384 - 156;

// ReadConfigurationFile: 0 when file is a whole configuration file for the
// current mode, loaded into the engine's file buffers (the LUN map into
// its working map) with the connection's configuration tables cleared; 1
// when it does not begin with the header word (an older configuration
// text file), the file rewound; -1 for any other fault, and then nothing
// has changed. Nothing is sent unless the parameter section is short:
// then the controller's block fills the rest, and a block that cannot be
// read gives -1.
int ReadConfigurationFile(CServerConnection &connection, ConfigEngine &engine, uint8_t controller, std::FILE *file);

// FileFitsController: every extent of the configuration the last read
// loaded lies inside its drive of the current controller (the engine's
// device list) and shares no block with another on that drive. A file
// that does not is refused before anything is sent.
bool FileFitsController(const ConfigEngine &engine, bool fsi);

// ApplyConfigurationFile: writes what the last successful read loaded to
// the current controller. FSI: reads the groups and the LUN map the
// controller holds, clears the configuration, writes the LUN map, creates
// the configuration, writes the parameter block and resets the controller;
// when the create is refused after the clear, the groups and map read
// before go back, and the box says whether they did. Otherwise (not below
// firmware number 787) writes the LUN map and the image and resets. Shows
// its own boxes and stops at the first failure of the read before, the
// clear, the creation, the old LUN map or the image.
void ApplyConfigurationFile(CServerConnection &connection, ConfigEngine &engine, uint8_t controller);

} // namespace san
