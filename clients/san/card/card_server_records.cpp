// The controller window's view of the Global Status record of its server
// and of the main frame's controller combo; the plain list of programs
// without them.
#include <algorithm>

#include "clients/san/card/card_model.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/link/server_status.h"

namespace san {

namespace {

// The Global Status view's record of server; none without the view.
CServerStatus *RecordOf(int server) {
  CClientApp &app = App();
  return app.m_pGlobalStatus ? app.m_pGlobalStatus->Server(server) : nullptr;
}

class AppRecords : public ServerRecords {
public:
  void LoadControllers(int server, std::span<const uint8_t> reply, const CServerConnection &link) override {
    CServerStatus *record = RecordOf(server);
    if (!record) return;
    const BrandValues &brand = App().Brand();
    record->LoadControllers(reply, link, ControllerNaming{brand.edition, brand.product_title});
  }
  CControllerActivity *Activity(int server, int controller) override {
    CServerStatus *record = RecordOf(server);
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
    for (int i = 0; i < combo.entryCount && i < kMaxControllerEntries; ++i)
      numbers.push_back(combo.entries[size_t(i)].number);
    return numbers;
  }
};

} // namespace

ServerRecords &AppServerRecords() {
  static AppRecords records;
  return records;
}

void ListedControllers::LoadControllers(int, std::span<const uint8_t> reply, const CServerConnection &) {
  // The 16-byte head's byte 8 counts the 4-byte entries after it; only
  // entries the reply holds count.
  combo_.clear();
  if (reply.size() < 16) return;
  const size_t count = std::min<size_t>(reply[8], (reply.size() - 16) / 4);
  for (size_t c = 0; c < count; ++c) combo_.push_back(uint8_t(c));
}

} // namespace san
