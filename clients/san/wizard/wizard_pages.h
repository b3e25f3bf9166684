// The sheet's pages by kind: MakeWizardPage builds each of them.
#pragma once

#include "clients/san/engine/wizard_modes.h"

namespace san {

class CRaidSheet;
class CWizardPage;

// The SAN mapping pages live in a room of their own (clients/san/mapping/);
// the program installs their maker. It returns none for kinds it does not
// build, which then get the pending page.
using MappingPageMaker = CWizardPage *(*)(CRaidSheet &sheet, WizardPage kind);
void SetMappingPageMaker(MappingPageMaker maker);

// MakeWizardPage: the page of kind, a child of sheet.
CWizardPage *MakeWizardPage(CRaidSheet &sheet, WizardPage kind);

} // namespace san
