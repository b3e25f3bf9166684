/*
 * Creates one shared WizardRecord on first use, returned by reference.
 */
#include "clients/host/engine/wizard_record.h"

namespace host {

WizardRecord &TheWizard() {
  static WizardRecord record;
  return record;
}

} // namespace host
