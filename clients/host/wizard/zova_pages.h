// Online RAID expansion: the chooser dialog (COnlineExpansionDlg, 714),
// the pages "2 Select Logical Drive" (CZOVA2SelectLD, 715) and "3 Select
// Physical Driver" (CZOVA2SelectPhys, 716), and the "Move Array"
// confirmation (CMoveArrayDlg, 718). Clone and move end on the second page
// with one opcode-42 command, migration on its own page
// (zova_migration_page.h); the selections live in the sheet.
#pragma once

#include <QDialog>
#include <vector>

#include "clients/host/engine/online_expansion.h"
#include "clients/host/wizard/wizard_page.h"

class QLabel;
class QTreeWidget;

namespace host {

inline constexpr const char *kNoOnlineExpansion = "This version of firmware does not support Online RAID Expansion.";
inline constexpr const char *kSpannedRefused = "Online RAID Expansion can not be performed on a spanned array!";
inline constexpr const char *kStartDeviceFailed = "Start device failed, can not continue.";

// The online expansion's selections (each page's initialisation clears its own).
struct OnlineSelections {
  LogicalDriveSelection logical_drives{};
  DriveSelection drives{};
  int required_drives = 0;
  NewRaidTable new_raid{};
};

// The current configuration as the online expansion pages read it: the
// span records, the view's logical drives as plan entries by number
// (sizes in blocks; null plan while the view has no tables), the device
// cells by slot.
struct OnlineConfiguration {
  std::vector<LogicalDriveSpan> spans;
  LdPlanTable rows{};
  const LdPlanTable *plan = nullptr;
  std::vector<ExpansionDevice> devices;
  int targets = 16;
};
OnlineConfiguration ReadOnlineConfiguration(CRaidSheet &sheet);

// The selected drives in slot order, at most eight, each started (state
// 255) as it is added to drives. False once one did not start: "Start
// device failed, can not continue." was shown; those before stay started.
bool StartSelectedDrives(CRaidSheet &sheet, std::vector<SelectedDrive> &drives);
// Opcode 42 to the current controller with parameter bytes p1, 0, form
// (1 move, 2 clone, 3 migration), 0 and request. True when it ran:
// activity 3, the long-operation status asked of the view, the sheet
// closes. A refused command (the controller's code told, or the
// connection's own box) starts nothing and keeps the wizard open.
bool SendOnlineExpansion(CRaidSheet &sheet, uint8_t p1, uint8_t form, std::span<const uint8_t> request);

class COnlineExpansionDlg : public QDialog {
public:
  COnlineExpansionDlg(QWidget *parent, CRaidSheet &sheet);
};

class CZOVA2SelectLD : public CRaidPage {
public:
  explicit CZOVA2SelectLD(CRaidSheet &sheet);
  void OnSetActive() override;
  void Fill();
  // Add (350) and Remove (1964) of the row chosen in either list.
  void OnAdd();
  void OnRemove();
  QTreeWidget *Configured() const { return configured_; }
  QTreeWidget *Selected() const { return selected_; }

private:
  QTreeWidget *configured_, *selected_;
};

class CZOVA2SelectPhys : public CRaidPage {
public:
  explicit CZOVA2SelectPhys(CRaidSheet &sheet);
  void OnSetActive() override;
  void Fill();
  void OnAdd();
  void OnRemove();
  // "Finish..." (2182) of clone and move: the confirmation, the drives
  // started, the command; false while the wizard stays open.
  bool OnFinish();
  QTreeWidget *Usable() const { return usable_; }
  QTreeWidget *Selected() const { return selected_; }

private:
  QTreeWidget *usable_, *selected_;
};

class CMoveArrayDlg : public QDialog {
public:
  CMoveArrayDlg(QWidget *parent, CRaidSheet &sheet);
};

} // namespace host
