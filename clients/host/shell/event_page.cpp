/*
 * Edits one event at a time in the page's own copy of the event table, with current_ naming the
 * entry on show. LoadCurrentEvent copies that entry into the controls and StoreCurrentEvent copies
 * it back, so current_ may change only between the two. A Global box hands its Enable box over to
 * the Alert Preferences: the event's severity picks a bit, and the kind's mask says whether that
 * level raises the alarm.
 */
#include "clients/host/shell/event_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "clients/common/events/event_catalogue.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/settings_controls.h"
#include "clients/host/files/event_definitions.h"
#include "clients/host/shell/user_pref_page.h"

namespace host {
namespace {

using common::CEventDefinition;

constexpr uint32_t kHelpContext = 0x20251; // dialog 593
// Each control here opens the same help page. The hidden log boxes, 1796 and 62, have no pair.
constexpr uint32_t kHelp[] = {1700, kHelpContext, 1701, kHelpContext, 1702, kHelpContext, 1902, kHelpContext,
                              1792, kHelpContext, 1696, kHelpContext, 1793, kHelpContext, 1694, kHelpContext,
                              1794, kHelpContext, 1695, kHelpContext, 1795, kHelpContext, 1697, kHelpContext,
                              1698, kHelpContext, 1699, kHelpContext, 1693, kHelpContext, 1798, kHelpContext,
                              0,    0};
constexpr int kMessageLimit = 256;
constexpr uint32_t kMaxUserEventId = 65535;


// The user event id as typed: none unless a number from 0 to 65535.
std::optional<uint32_t> ReadUserId(const QString &text) {
  // Blanks around the number are dropped. toUInt itself refuses empty text and -1; the range test
  // then catches numbers such as 65536.
  bool ok = false;
  const uint32_t id = text.trimmed().toUInt(&ok);
  if (!ok || id > kMaxUserEventId) return std::nullopt;
  return id;
}

} // namespace

CEventPage::CEventPage(CClientApp &app, const CUserPref &preferences)
    : CSettingsPage(app, kHelp), preferences_(preferences), table_(kEventTableSize) {
  setObjectName("CEventPage");
  events_ = NamedControl(new QComboBox, 1700);
  user_id_ = NamedControl(new QLineEdit, 1701);
  severity_ = NamedControl(new QComboBox, 1702);
  for (int p = 0; p < kSeverityLevels; ++p) severity_->addItem(QString::number(p));
  message_ = NamedControl(new QLineEdit, 1693);
  message_->setMaxLength(kMessageLimit);
  auto *default_one = NamedControl(new QPushButton("Default"), 1902);
  auto *default_all = NamedControl(new QPushButton("Default All"), 1798);

  // Kinds by their own bit: pager, fax, e-mail, log, launch, sound.
  kinds_ = {{{0, &AlertPreferences::pager_mask},
             {1, &AlertPreferences::fax_mask},
             {2, &AlertPreferences::email_mask},
             {3, &AlertPreferences::logging_mask},
             {4, &AlertPreferences::launch_mask},
             {5, &AlertPreferences::sound_mask}}};
  struct Row {
    int bit, global_id, enable_id;
    const char *label;
  };
  constexpr Row kLeft[] = {{5, 1792, 1696, "Alarm Sound"}, {0, 1793, 1694, "Pager"}, {2, 1794, 1695, "Email"}};
  constexpr Row kRight[] = {{1, 1795, 1697, "Fax"}, {4, 1698, 1699, "Launch Application"}, {3, 1796, 62, "Log"}};
  auto *alarms = new QGroupBox("Alarm for the Event");
  auto *grid = new QGridLayout(alarms);
  for (int column = 0; column < 2; ++column) {
    grid->addWidget(new QLabel("Global"), 0, 2 * column);
    grid->addWidget(new QLabel("Enable"), 0, 2 * column + 1);
    int r = 1;
    for (const Row &row : column == 0 ? kLeft : kRight) {
      KindBoxes &kind = kinds_[size_t(row.bit)];
      kind.global = NamedControl(new QCheckBox, row.global_id);
      kind.enable = NamedControl(new QCheckBox(row.label), row.enable_id);
      grid->addWidget(kind.global, r, 2 * column);
      grid->addWidget(kind.enable, r, 2 * column + 1);
      ++r;
    }
  }
  // The log boxes get no click handler, but loading and storing still run through them, which
  // carries bits 3 and 19 of the enables word.
  KindBoxes &log = kinds_[3];
  log.hidden = true;
  for (QCheckBox *box : {log.global, log.enable}) {
    box->setEnabled(false);
    box->hide();
  }

  auto *top = new QGridLayout;
  top->addWidget(new QLabel("Event ID:"), 0, 0);
  top->addWidget(events_, 0, 1);
  top->addWidget(new QLabel("User Event ID:"), 1, 0);
  top->addWidget(user_id_, 1, 1);
  top->addWidget(new QLabel("Severity:"), 2, 0);
  top->addWidget(severity_, 2, 1);
  top->addWidget(default_one, 2, 2);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(alarms);
  layout->addWidget(new QLabel("Event Message Text :"));
  layout->addWidget(message_);
  layout->addWidget(default_all, 0, Qt::AlignLeft);
  layout->addStretch(1);

  connect(events_, &QComboBox::activated, this, [this](int index) { EventChosen(index); });
  connect(severity_, &QComboBox::activated, this, [this] { SeverityChosen(); });
  // The handlers hold references into kinds_, a fixed array member, so they last as long as the
  // page. setChecked does not send clicked, so LoadCurrentEvent can fill the boxes without setting
  // them off.
  for (KindBoxes &kind : kinds_) {
    if (kind.hidden) continue;
    connect(kind.global, &QCheckBox::clicked, this, [this, &kind] { GlobalClicked(kind); });
    connect(kind.enable, &QCheckBox::clicked, this, [&kind] { kind.global->setChecked(false); });
  }
  connect(default_one, &QPushButton::clicked, this, [this] { Default(); });
  connect(default_all, &QPushButton::clicked, this, [this] { DefaultAll(); });
}

// Fills the list up to the end entry, whose code is -1. current_ is kept, and setCurrentIndex
// sends no activated signal, so the fields stay as they are until LoadCurrentEvent runs.
void CEventPage::LoadTable(const std::vector<CEventDefinition> &table) {
  common::CopyEventDefinitions(table_, table, -1);
  events_->clear();
  for (const CEventDefinition &d : table_) {
    if (d.code == -1) break;
    events_->addItem(QString::number(uint32_t(d.code)));
  }
  events_->setCurrentIndex(current_);
}

// A priority of 3 gives 1 << 3 = 8. One outside the levels gives 0, which matches no mask, so the
// alarm shows as off.
uint32_t CEventPage::LevelBit(int priority) const {
  return priority >= 0 && priority < kSeverityLevels ? 1u << priority : 0;
}

void CEventPage::LoadCurrentEvent() {
  const CEventDefinition &d = table_[size_t(current_)];
  const uint32_t level = LevelBit(int(d.priority));
  const AlertPreferences &masks = preferences_.Preferences();
  for (KindBoxes &kind : kinds_) {
    const bool global = (d.alarmEnables >> (kind.bit + 16)) & 1;
    kind.global->setChecked(global);
    // With Global set, the box shows the mask's answer: level bit 8 against a mask of 0x0C is on,
    // against 0x03 off. Otherwise the event's own bit counts.
    kind.enable->setChecked(global ? (level & masks.*kind.mask) != 0 : (d.alarmEnables >> kind.bit) & 1);
    if (!kind.hidden) kind.enable->setEnabled(!global);
  }
  user_id_->setText(QString::number(d.userEventId));
  message_->setText(QString::fromStdString(d.description));
  // -1 leaves the list without a choice; StoreCurrentEvent then keeps the old priority and
  // severity name.
  severity_->setCurrentIndex(d.priority < uint32_t(kSeverityLevels) ? int(d.priority) : -1);
  message_->setFocus();
}

bool CEventPage::StoreCurrentEvent() {
  // The user event id is read first: a refused one stops the reading, and
  // the entry is stored with what it held.
  const std::optional<uint32_t> user_id = ReadUserId(user_id_->text());
  if (!user_id) {
    app_.ShowBox("Please enter an integer between 0 and 65535.", plat::BoxIcon::Warning);
    return false;
  }
  CEventDefinition &d = table_[size_t(current_)];
  for (const KindBoxes &kind : kinds_) {
    // Sound, bit 5, has own bit 0x20 and global bit 0x200000. Both are stored, so under Global the
    // own bit takes the value last worked out from the mask.
    const uint32_t own = 1u << kind.bit, global = own << 16;
    d.alarmEnables = kind.global->isChecked() ? d.alarmEnables | global : d.alarmEnables & ~global;
    d.alarmEnables = kind.enable->isChecked() ? d.alarmEnables | own : d.alarmEnables & ~own;
  }
  d.userEventId = *user_id;
  if (severity_->currentIndex() >= 0) {
    d.priority = uint32_t(severity_->currentIndex());
    d.severityName = common::SeverityName(d.priority);
  }
  d.description = message_->text().toStdString();
  return true;
}

// The old entry has to be stored before current_ moves, or its edits would land in the newly
// chosen event. An index out of range leaves current_ alone.
void CEventPage::EventChosen(int index) {
  StoreCurrentEvent();
  if (index >= 0 && size_t(index) < table_.size()) current_ = index;
  LoadCurrentEvent();
}

// A new severity changes the level bit, so each visible kind under Global is worked out again;
// those without Global keep their Enable choice.
void CEventPage::SeverityChosen() {
  for (int bit : {5, 0, 3, 1, 4, 2}) GlobalClicked(kinds_[size_t(bit)]);
  message_->setFocus();
}

void CEventPage::GlobalClicked(KindBoxes &kind) {
  const uint32_t AlertPreferences::*mask = kind.mask;
  const AlertPreferences &masks = preferences_.Preferences();
  if (kind.hidden) {
    // The hidden log pair follows the stored priority and changes no enabling.
    if (kind.global->isChecked())
      kind.enable->setChecked((LevelBit(int(table_[size_t(current_)].priority)) & masks.*mask) != 0);
    return;
  }
  if (!kind.global->isChecked()) {
    kind.enable->setEnabled(true);
    return;
  }
  // Uses the severity on show, not the stored one: severity 2 gives bit 4, so a mask of 0x0C turns
  // the box on. With none chosen the box goes off.
  kind.enable->setChecked((LevelBit(severity_->currentIndex()) & masks.*mask) != 0);
  kind.enable->setEnabled(false);
}

// Passing current_ limits the copy to this entry, where -1 takes the whole table. The reload
// overwrites edits not yet stored.
void CEventPage::Default() {
  common::CopyEventDefinitions(table_, common::DefaultEventDefinitions(), current_);
  table_[size_t(current_)].SetAllUseGlobal();
  LoadCurrentEvent();
}

void CEventPage::DefaultAll() {
  plat::BoxRequest box;
  box.text = "All alarm settings for all events will be reset to user defaults as set in Alert Preferences.\n\n"
             "Do you want to proceed?";
  box.buttons = plat::BoxButtons::YesNo;
  box.icon = plat::BoxIcon::Information;
  box.default_button = 1;
  // Without an interaction object there is no one to ask, so nothing is reset, just as after any
  // answer but Yes.
  if (!app_.m_Interaction || app_.m_Interaction->ShowBox(box) != plat::IDYES) return;
  common::CopyEventDefinitions(table_, common::DefaultEventDefinitions(), -1);
  for (CEventDefinition &d : table_) d.SetAllUseGlobal();
  LoadCurrentEvent();
}

} // namespace host
