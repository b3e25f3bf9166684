// The controller window's view of the Global Status record of its server
// and of the main frame's controller combo.
#include "clients/san/card_model.h"
#include "clients/san/client_app.h"
#include "clients/san/controller_combo.h"
#include "clients/san/global_status.h"
#include "clients/san/main_frame.h"

namespace san {

namespace {

// Answers the controller window's questions from the application object, asking it afresh on each
// call and keeping no state of its own.
class AppRecords : public ServerRecords {
public:
  void LoadControllers(int, std::span<const uint8_t>, const CServerConnection &) override {}
  // There is no activity object to give here, so callers must accept null.
  CControllerActivity *Activity(int, int) override { return nullptr; }
  // The name stays empty when there is no Global Status record.
  std::string ServerName(int server) override {
    CClientApp &app = App();
    std::string name;
    if (app.m_pGlobalStatus) app.LookupServerName(app.m_pGlobalStatus->GetServerAddress(server), &name);
    return name;
  }
  // Copies the numbers in combo order; a missing frame or combo gives an empty list.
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

// Built on the first call and shared by all callers, who must not delete it.
ServerRecords &AppServerRecords() {
  static AppRecords records;
  return records;
}

} // namespace san
