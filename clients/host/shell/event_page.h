// The Settings sheet's "Event Editor" page (CEventPage): one event of the
// editor's own copy of the event table at a time: its message text, user
// event id, severity and alarm enables word (each alarm kind either its
// own switch or "Global": the Alert Preferences page's mask decides).
#pragma once

#include <array>
#include <vector>

#include "clients/common/events/event_definition.h"
#include "clients/host/shell/settings_sheet.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace host {

class CEventPage : public CSettingsPage {
public:
  CEventPage(CClientApp &app, const CUserPref &preferences);

  // The sheet's copy of the working table (every entry up to and
  // including the end entry); fills the Event ID list.
  void LoadTable(const std::vector<common::CEventDefinition> &table);
  const std::vector<common::CEventDefinition> &Table() const { return table_; }
  int CurrentIndex() const { return current_; }

  // Shows the current entry.
  void OnSetActive() override { LoadCurrentEvent(); }
  // Stores the current entry; refused while the user event id is not a
  // number from 0 to 65535 (the entry is stored without it first).
  bool OnKillActive() override { return StoreCurrentEvent(); }

private:
  // One alarm kind's two boxes: "Global" and "Enable".
  struct KindBoxes {
    int bit; // own bit; the use-global bit is bit + 16
    uint32_t AlertPreferences::*mask;
    QCheckBox *global = nullptr, *enable = nullptr;
    bool hidden = false; // the log kind: no visible control, never enabled
  };
  void LoadCurrentEvent();
  // False (after the box) when the user event id was refused.
  bool StoreCurrentEvent();
  void EventChosen(int index);
  void SeverityChosen();
  void GlobalClicked(KindBoxes &kind);
  void Default();
  void DefaultAll();
  uint32_t LevelBit(int priority) const;

  const CUserPref &preferences_;
  std::vector<common::CEventDefinition> table_;
  int current_ = 0;
  QComboBox *events_, *severity_;
  QLineEdit *user_id_, *message_;
  std::array<KindBoxes, 6> kinds_;
};

} // namespace host
