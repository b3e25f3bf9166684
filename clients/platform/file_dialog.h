// The program's file dialog: what QFileDialog::getOpenFileName and
// getSaveFileName show, run through an interaction's RunDialog as every
// other dialog is. ScriptedInteraction shows it for a file choice with no
// path waiting when the next dialog it expects is kFileDialogName, so a
// test answers it by typing and pressing its buttons.
#pragma once

#include <optional>
#include <string>

#include "clients/platform/interaction.h"

namespace plat {

// The object name of the file dialog RunFileDialog shows.
inline constexpr const char *kFileDialogName = "QFileDialog";

// RunFileDialog: the file dialog of choice run through ui.RunDialog on the
// calling thread (the GUI thread); the chosen path, or none when the user
// cancelled.
std::optional<std::string> RunFileDialog(Interaction &ui, const FileChoice &choice);

} // namespace plat
