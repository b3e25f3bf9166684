// The wizard's commit: ApplyConfiguration writes the planned configuration
// after its confirmations, resets the controller when it must, closes the
// wizard and brings the controller window up to date; ConfirmExpandArray
// sends an array expansion instead. Nothing is written before every
// confirmation has passed.
#pragma once

namespace san {

class CWizardPage;

// A page that keeps the hosts' WWN table the LUN map names (the SAN
// mapping page): the commit has it written before the map. Non-zero on
// success.
class WwnTableSaver {
public:
  virtual ~WwnTableSaver() = default;
  virtual int WriteWwnTable() = 0;
};

// ApplyConfiguration: the commit of the page's sheet; keep is handed to
// the engine's write (1: the controller's arrays and logical drives stay).
// A commit that fails once it has begun to send reads the wizard's model
// again from the controller: the wizard stays open when the controller
// holds what the plan was made on, and otherwise closes with a box that
// says what the controller holds now (or that it could not be read).
// planned: the logical-drive count of the manual page that asked (the
// Disk Arrays, Logical Drives and LUN mapping pages; 0 from the Finish
// page): a new-interface commit with planned drives ends in Physical
// Device Options for the controller's online drives.
void ApplyConfiguration(CWizardPage &page, int keep, int planned = 0);
// ConfirmExpandArray: the question, the typed YES, the sheet closed, the
// expansion request, the activity mark and the long-operation display.
void ConfirmExpandArray(CWizardPage &page);
// ConfirmEditChanges: 1 to go on; in Edit Configuration with changed
// existing logical drives, only after Yes.
int ConfirmEditChanges();

} // namespace san
