// A copy of the configuration a controller holds, saved as a configuration
// file in the client's data folder before a configuration write sends
// anything. It outlives a write the controller refuses after it took its
// configuration off and whose write-back it refuses too: Open
// Configuration brings it back. A write that ends with the controller
// holding what it held, or what the user confirmed, removes it.
#pragma once

#include <string>

namespace common {

// The box of a write that stops because the copy could not be saved.
inline constexpr const char *kHeldNotKept =
    "The configuration the controller holds could not be saved to a file, so nothing was written.\nThe "
    "controller's configuration has not changed.";

// KeepConfigurationCopy: text written whole to a new file
// "<base_name>-held-<n>.<extension>" of folder, n the lowest number free.
// Its path, or empty when there is no folder, no name was free or the file
// could not be written whole (nothing is left then).
std::string KeepConfigurationCopy(const std::string &folder, const std::string &base_name,
                                  const std::string &extension, const std::string &text);

// DropConfigurationCopy: removes a copy KeepConfigurationCopy saved; an
// empty path removes nothing.
void DropConfigurationCopy(const std::string &path);

// KeptNotice: the line a box adds after "could not be written back": where
// the configuration is kept and how it goes back.
std::string KeptNotice(const std::string &path);

} // namespace common
