// The Advanced Functions, Administration and Help commands that open one
// dialog or send one request: Retrieve Debug Dump, Intelligent BBU,
// Shutdown and About, each modal over the main frame, Enclosure Discovery
// and Stop Alarm.
#include "clients/common/events/alarm_state.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/about_dlg.h"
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

void CClientApp::OnEnclosureDiscovery() { Connection().StartDiscovery(); }

void CClientApp::OnStopAlarm() { common::TheAlarm().Reset(); }

void CClientApp::OnAbout() {
  CAboutDlg dialog(m_pFrame.data(), Brand());
  RunDialog(dialog);
}

} // namespace san
