// The sheet's commit: ApplyWizardConfiguration (engine/wizard_commit.h)
// over the application's current controller, the sheet and its
// controller view.
#pragma once

#include "clients/host/engine/wizard_commit.h"

namespace host {

class CRaidSheet;

WizardCommitEnd RunWizardCommit(CRaidSheet &sheet);

} // namespace host
