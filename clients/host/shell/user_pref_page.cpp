/*
 * Builds the alert preferences page, loads it from the application's current preferences and reads
 * it back when the page is left. The page edits its own copy, prefs_. The logging mask in that
 * copy follows each click on the logging box, while the log mode, file name and alert masks are
 * taken from the controls in OnKillActive. One table, kGroups, drives the alert boxes, their help
 * entries and the masks they belong to, so a new group needs a row there and a matching size of
 * rows_.
 */
#include "clients/host/shell/user_pref_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/settings_controls.h"

namespace host {
namespace {

constexpr uint32_t kHelpContext = 0x2000D; // dialog 13
constexpr int kLogFileNameLimit = 128;

// The alert groups in their order on the page: title, mask and the ids of
// the level boxes 0-4.
struct LevelGroup {
  const char *title;
  // A pointer to member lets one loop load and store the five masks without a case for each.
  uint32_t AlertPreferences::*mask;
  int ids[kSeverityLevels];
};
constexpr LevelGroup kGroups[] = {
    {"Email ", &AlertPreferences::email_mask, {1896, 1897, 1898, 1899, 1900}},
    {"Pager", &AlertPreferences::pager_mask, {1868, 1870, 1872, 1874, 1876}},
    {"Fax ", &AlertPreferences::fax_mask, {1878, 1880, 1881, 1883, 1885}},
    {"Launch Application", &AlertPreferences::launch_mask, {1891, 1892, 1893, 1894, 1895}},
    {"Alarm Sound", &AlertPreferences::sound_mask, {1886, 1887, 1888, 1889, 1890}},
};

// Pairs of control id and help context. With five severity levels the size is 2 * (5 + 25) + 2 =
// 62: thirty pairs, then two entries left at zero as the end mark, since the base class gets a
// pointer without a length.
constexpr auto kHelp = [] {
  std::array<uint32_t, 2 * (5 + 5 * kSeverityLevels) + 2> pairs{};
  size_t i = 0;
  for (uint32_t id : {17u, 18u, 62u, 1733u, 1799u}) pairs[i++] = id, pairs[i++] = kHelpContext;
  for (const LevelGroup &g : kGroups)
    for (int id : g.ids) pairs[i++] = uint32_t(id), pairs[i++] = kHelpContext;
  return pairs;
}();


// Opening the name for reading cannot tell a missing folder from a missing
// file here: the name is refused when its folder does not exist.
bool FolderExists(const std::string &name) {
  // Making the name absolute first gives a bare "events.log" the current directory as its parent
  // instead of an empty path.
  const std::filesystem::path parent = std::filesystem::absolute(std::filesystem::path(name)).parent_path();
  std::error_code error;
  // With the error_code form, a folder that cannot be examined counts as missing instead of
  // raising an exception.
  return std::filesystem::is_directory(parent, error);
}

} // namespace

CUserPref::CUserPref(CClientApp &app) : CSettingsPage(app, kHelp.data()), prefs_(CurrentAlertPreferences(app)) {
  setObjectName("CUserPref");
  append_ = NamedControl(new QRadioButton("Append to log file"), 17);
  replace_ = NamedControl(new QRadioButton("Replace log file"), 18);
  logging_ = NamedControl(new QCheckBox("Enable event logging"), 62);
  file_name_ = NamedControl(new QLineEdit(QString::fromStdString(prefs_.log_file_name)), 1733);
  file_name_->setMaxLength(kLogFileNameLimit);
  browse_ = NamedControl(new QPushButton("Browse..."), 1799);
  (prefs_.log_mode ? replace_ : append_)->setChecked(true);

  auto *log_box = new QGroupBox("Event Log");
  auto *log_layout = new QGridLayout(log_box);
  log_layout->addWidget(logging_, 0, 0, 1, 2);
  log_layout->addWidget(file_name_, 1, 0);
  log_layout->addWidget(browse_, 1, 1);
  // Both radio buttons get log_box as their parent, and Qt makes radio buttons of one parent
  // exclude each other.
  log_layout->addWidget(append_, 2, 0);
  log_layout->addWidget(replace_, 3, 0);

  auto *alerts_box = new QGroupBox("Enable Global Alerts for Severity Level(s)");
  auto *alerts_layout = new QVBoxLayout(alerts_box);
  for (size_t g = 0; g < rows_.size(); ++g) {
    const LevelGroup &group = kGroups[g];
    rows_[g].mask = group.mask;
    auto *box = new QGroupBox(group.title);
    auto *row = new QHBoxLayout(box);
    for (int n = 0; n < kSeverityLevels; ++n) {
      QCheckBox *level = NamedControl(new QCheckBox(QString::number(n)), group.ids[n]);
      // Bit n stands for severity n: a mask of 5 checks boxes 0 and 2.
      level->setChecked((prefs_.*group.mask >> n) & 1);
      rows_[g].boxes[size_t(n)] = level;
      row->addWidget(level);
    }
    alerts_layout->addWidget(box);
  }
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(log_box);
  layout->addWidget(alerts_box);
  layout->addStretch(1);

  // setChecked does not emit clicked, so loading the page never runs LoggingClicked, which would
  // widen a stored partial mask to all severities. The log controls therefore have to be enabled
  // separately here.
  logging_->setChecked(prefs_.logging_mask != 0);
  EnableLogControls(prefs_.logging_mask != 0);
  connect(logging_, &QCheckBox::clicked, this, [this](bool on) { LoggingClicked(on); });
  connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
}

void CUserPref::EnableLogControls(bool on) {
  for (QWidget *w : std::initializer_list<QWidget *>{file_name_, browse_, append_, replace_}) w->setEnabled(on);
}

void CUserPref::LoggingClicked(bool on) {
  EnableLogControls(on);
  // Switching off forgets which severities were logged: a mask of 4 becomes 0, and switching on
  // again gives kAllSeverities.
  prefs_.logging_mask = on ? prefs_.logging_mask | kAllSeverities : 0;
}

void CUserPref::Browse() {
  if (!app_.m_Interaction) return;
  plat::FileChoice choice;
  choice.filter = "Event Log Files (*.log) |*.log||";
  choice.initial_path = file_name_->text().toStdString();
  if (auto path = app_.m_Interaction->ChooseFile(choice)) file_name_->setText(QString::fromStdString(*path));
}

bool CUserPref::OnKillActive() {
  prefs_.log_mode = replace_->isChecked() ? 1 : 0;
  prefs_.log_file_name = file_name_->text().toStdString();
  // The folder matters only while logging is on, so an outdated path does not hold the user on the
  // page otherwise. On refusal the alert masks keep their previous values, because they are
  // rebuilt further down.
  if (prefs_.logging_mask != 0 && !FolderExists(prefs_.log_file_name)) {
    app_.ShowBox("EventLogFile : " + prefs_.log_file_name +
                     "\nPath does not exist.\nPlease verify the correct path was given.",
                 plat::BoxIcon::None);
    return false;
  }
  for (const LevelRow &row : rows_) {
    // Starting from 0 lets cleared boxes drop their bits: boxes 0 and 3 checked give 1 + 8 = 9.
    uint32_t mask = 0;
    for (int n = 0; n < kSeverityLevels; ++n)
      if (row.boxes[size_t(n)]->isChecked()) mask |= 1u << n;
    prefs_.*row.mask = mask;
  }
  return true;
}

} // namespace host
