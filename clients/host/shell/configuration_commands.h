// The configuration commands of kiv2cl's File menu: Open, Save and Clear
// Configuration, on the current controller through the controller view's
// configuration state. The application's own session steps
// (BeginConfigurationSession, ClearConfigurationNow) are declared with the
// application object and live in configuration_commands.cpp.
#pragma once

#include <functional>
#include <string>

#include "clients/host/engine/config_commit.h"

namespace host {

struct CClientApp;
class ConfigEngine;
class HeldGroupsWrite;
struct ControllerWorkspace;

// The file choice's filter, as the file dialogs show it.
inline constexpr const char *kConfigFileFilter = "Config Files (*.kcf) |*.kcf|All Files (*.*)|*.*||";
inline constexpr const char *kConfigFileExtension = "kcf";
inline constexpr const char *kCouldNotOpen = "Could not open this file";
inline constexpr const char *kCouldNotWrite = "Could not write this file";
inline constexpr const char *kIncompatibleFile = "Incompatible file error";

// OpenConfiguration (32839): a ".kcf" file read and, after the typed
// confirmation, written to the current controller. 0 written; 1 nothing
// written (cancelled, refused, unreadable or incompatible file, no
// session); else the apply's failing status (reported once).
int OpenConfiguration(CClientApp &app);

// SaveConfiguration (32840): the current controller's configuration into
// a chosen ".kcf" file (".kcf" added to a name without an extension),
// replaced whole or not at all. 0 saved (the count
// of left-out elements is told); 1 cancelled or not written.
int SaveConfiguration(CClientApp &app);

// ClearConfiguration (32997): the controller's configuration cleared
// after its confirmations. 0 cleared or handed to the clearing dialog;
// 1 refused; else ClearConfigurationNow's status.
int ClearConfiguration(CClientApp &app);

// KeepHeldConfiguration: the configuration the connection's tables were
// last read from (its logical drives, global hot spares and controller
// parameters) saved as a new ".kcf" file in the data folder, which Open
// Configuration writes back. Its path; empty when an element could not be
// read or the file not written (nothing is left behind then).
std::string KeepHeldConfiguration(CClientApp &app);

// ClearOverHeldGroups: clear (which takes configuration groups off the
// controller; it sets changed once it took one, and returns 0 or its
// failing status) run over the groups the controller holds, read first
// and, when the connection's tables describe them, kept in a file
// (KeepHeldConfiguration). A clear that fails after it took something is
// followed by the groups written back, and a box says whether they are
// back (or where the copy is when they are not). Nothing is cleared when
// the groups cannot be read or the copy cannot be kept (a box says so).
// The caller holds the controller's lock. 0, or the read's or clear's
// failing status, or -2 when the copy was not kept.
int ClearOverHeldGroups(CClientApp &app, const std::function<int(HeldGroupsWrite &write, bool &changed)> &clear);

// CommitFor: the commit's surroundings for the application's current
// controller over the view's workspace.
CommitSurroundings CommitFor(CClientApp &app, const ControllerWorkspace &w);

// ScanSysDevsWithWaitCursor: the system device scan with the wait cursor;
// its failure's box comes from the connection. 0 or the scan's status.
int ScanSysDevsWithWaitCursor(CClientApp &app);

} // namespace host
