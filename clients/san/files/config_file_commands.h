// The Save Configuration and Open Configuration commands of rukcl's main
// menu, without a window: the file choices and the boxes go through the
// client context's interaction interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "clients/platform/interaction.h"

namespace san {

class CServerConnection;
class ConfigEngine;

inline constexpr char kConfigFileFilter[] = "Config Files (*.ucf) | *.ucf|All Files (*.*)|*.*||";
// The file dialogs' default extension: a name typed without one gets it.
inline constexpr char kConfigFileExtension[] = "ucf";
// What Open Configuration tells of a new-interface controller's file
// before the typed YES.
inline constexpr char kGroupZeroAloneNotice[] =
    "This configuration file holds configuration group 0 alone: logical drives the controller kept in further "
    "groups when the file was saved are not in it and will not be created.";

class ConfigurationFiles {
public:
  ConfigurationFiles(CServerConnection &connection, ConfigEngine &engine);

  // Save Configuration: the user picks the path (".ucf" added to a name
  // typed without an extension); then SaveTo.
  void OnSaveConfiguration();
  // Writes the current controller's configuration file at path and its
  // text report beside it (the path with "txt" for its last three
  // characters), each written beside its path and renamed over it whole,
  // with the mode of the file it replaces (0644 for a new one). Boxes:
  // "Wrong file extension error" unless path ends in ".ucf"; "Could not
  // open this file" when a file cannot be made; "Could not write this file"
  // when it could not be written whole (the file at that path is then as it
  // was); a warning, and no file, when a section Open needs could not be
  // read from the controller; and one warning naming what the saved files
  // lack when the essential configuration information could not be read,
  // the controller has groups past group 0, or the report stopped early.
  void SaveTo(const std::string &path);

  // Open Configuration: the user picks the file; then OpenFrom.
  void OnOpenConfiguration();
  // Reads the configuration file at path for the current controller and,
  // once the user typed "YES", applies it and rescans the system devices.
  // Boxes: "Wrong file extension error", "Could not open this file" (also
  // for a file over 1 MB, refused before it is read), "Incompatible file
  // error" (also for a configuration whose extents do not fit the
  // controller's drives: nothing is sent). Before the typed YES, a box
  // says that a new-interface controller's file holds configuration group
  // 0 alone, when the controller holds further groups or the report saved
  // beside the file lists logical drives or hot spares the file lacks. Whatever the outcome of the read, the busy flag is
  // cleared and the controller window refreshed. An older configuration
  // text file goes to OpenOlderConfiguration instead.
  void OpenFrom(const std::string &path);

  // KeepHeldConfiguration: the configuration the current controller holds,
  // read from it now, saved as a configuration file "rukcl-held-<n>.ucf"
  // in folder before a write sends anything: its path (empty when a
  // new-interface controller holds no configuration group: nothing to
  // keep), and whether the controller held groups the file cannot (a file
  // holds group 0 alone); none when a section Open needs could not be read
  // or the file could not be written (the write must not go on then).
  struct KeptConfiguration {
    std::string path;
    bool group_zero_alone = false;
  };
  std::optional<KeptConfiguration> KeepHeldConfiguration(const std::string &folder);

  // m_strConfigFile: the path of the last configuration opened.
  std::string config_file;

private:
  void Box(const std::string &text, plat::BoxIcon icon = plat::BoxIcon::None) const;
  // Rebuilds the engine's hot-spare list from the controller window's
  // device records.
  void CollectHotSpares();

  CServerConnection &c_;
  ConfigEngine &engine_;
};

} // namespace san
