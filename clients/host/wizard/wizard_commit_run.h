// The sheet's commit: ApplyWizardConfiguration (config/wizard_commit.h)
// over the application's current controller, the sheet and its
// controller view.
#pragma once

#include "clients/host/config/wizard_commit.h"

namespace host {

class CRaidSheet;

WizardCommitEnd RunWizardCommit(CRaidSheet &sheet);

} // namespace host
