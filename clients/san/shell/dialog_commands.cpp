// The Advanced Functions and Administration commands that open one
// controller dialog: Retrieve Debug Dump, Intelligent BBU and Shutdown,
// each modal over the main frame.
#include "clients/san/shell/bbu_dlg.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/debug_dump_dlg.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/shutdown_dlg.h"

namespace san {

void CClientApp::OnRetrieveDebugDump() {
  CDebugDumpDlg dialog(m_pFrame.data());
  RunDialog(dialog);
}

void CClientApp::OnIntelligentBbu() { RunBbuDialog(*this); }

void CClientApp::OnShutdown() {
  CShutdownDlg dialog(m_pFrame.data());
  RunDialog(dialog);
}

} // namespace san
