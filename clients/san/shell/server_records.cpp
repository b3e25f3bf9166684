// The application's server records: the Global Status record of the
// current server and the main frame's controller combo.
#include "clients/san/shell/server_records.h"

#include "clients/san/link/server_status.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_frame.h"

namespace san {

namespace {

// The Global Status view's record of server; none without the view.
CServerStatus *RecordOf(int server) {
  // App() is asked on each call and nothing is kept, so the pointer returned is for immediate use
  // and a null view simply yields null.
  CClientApp &app = App();
  return app.m_pGlobalStatus ? app.m_pGlobalStatus->Server(server) : nullptr;
}

// The class has no fields: its methods go through App() to the view and the frame at the time of
// the call, and a missing view or combo gives an empty answer.
class AppRecords : public ServerRecords {
public:
  void LoadControllers(int server, std::span<const uint8_t> reply, const CServerConnection &link) override {
    CServerStatus *record = RecordOf(server);
    // Without a record the reply is dropped and the caller is not told.
    if (!record) return;
    const BrandValues &brand = App().Brand();
    record->LoadControllers(reply, link, ControllerNaming{brand.edition, brand.product_title});
  }
  CControllerActivity *Activity(int server, int controller) override {
    CServerStatus *record = RecordOf(server);
    // The range is tested before the cast to size_t, which would turn -1 into a huge index.
    if (!record || controller < 0 || controller >= kMaxControllerEntries) return nullptr;
    return &record->activity[size_t(controller)];
  }
  std::string ServerName(int server) override {
    CClientApp &app = App();
    std::string name;
    if (app.m_pGlobalStatus) app.LookupServerName(app.m_pGlobalStatus->GetServerAddress(server), &name);
    return name;
  }
  std::vector<uint8_t> ComboControllers() override {
    std::vector<uint8_t> numbers;
    CClientApp &app = App();
    if (!app.m_pFrame || !app.m_pFrame->GetControllerCombo()) return numbers;
    const CControllerCombo &combo = *app.m_pFrame->GetControllerCombo();
    // The second bound stops the loop at kMaxControllerEntries even if entryCount is larger.
    for (int i = 0; i < combo.entryCount && i < kMaxControllerEntries; ++i)
      numbers.push_back(combo.entries[size_t(i)].number);
    return numbers;
  }
};

} // namespace

// The object is built on the first call, and later calls return the same one.
ServerRecords &AppServerRecords() {
  static AppRecords records;
  return records;
}

} // namespace san
