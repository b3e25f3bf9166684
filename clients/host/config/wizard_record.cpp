/*
 * Holds the one WizardRecord that callers of TheWizard share, built at the first call.
 */
#include "clients/host/config/wizard_record.h"

namespace host {

WizardRecord &TheWizard() {
  static WizardRecord record;
  return record;
}

} // namespace host
