/*
 * Sets up the status view's window and answers its callers as a view without servers: lookups give
 * zero or an all-zero record, and the wait for probe threads ends at once. The state it keeps is a
 * load count and the current selection.
 */
#include "clients/san/global_status.h"

#include "clients/common/context_help.h"

namespace san {

CGlobalStatus::CGlobalStatus(QWidget *parent) : QWidget(parent) {
  setObjectName("CGlobalStatus");
  setWindowTitle("Global Status View");
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::lightGray);
  setPalette(p);
  common::SetHelpContext(this, kGlobalStatusHelpId);
}

void CGlobalStatus::LoadServerGroup() {
  DeleteServers();
  ++load_count_;
  update();
}

// Selection 0 also reads as server 0, controller 0, so the value alone does not tell that nothing
// is selected.
void CGlobalStatus::DeleteServers() { selection_ = 0; }

uint32_t CGlobalStatus::GetServerAddress(int) const { return 0; }

int CGlobalStatus::GetServerLoginIndex(int) const { return 0; }

void CGlobalStatus::SetServerLoginIndex(int, int) {}

CControllerActivity CGlobalStatus::GetControllerActivity(int, int) const { return CControllerActivity::Zero(); }

bool CGlobalStatus::WaitForProbeThreads(uint32_t) { return true; }

void CGlobalStatus::DeletePendingProbeResults() {}

} // namespace san
