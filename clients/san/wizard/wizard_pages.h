// The sheet's pages by kind: MakeWizardPage builds each of them.
#pragma once

#include "clients/san/engine/wizard_modes.h"

namespace san {

class CRaidSheet;
class CWizardPage;

// MakeWizardPage: the page of kind, a child of sheet.
CWizardPage *MakeWizardPage(CRaidSheet &sheet, WizardPage kind);

} // namespace san
