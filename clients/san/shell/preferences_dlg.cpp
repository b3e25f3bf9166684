/*
 * Moves the preferences between the application and the dialog's controls, with PreferenceValues
 * as the carrier. The constructor fills the controls from the running application; OK reads them
 * back into a new set of values, applies that set and then saves it. Nothing in the application
 * changes before the numbers have passed their range checks and a port change has been confirmed.
 * A failed save leaves the new values applied and the dialog open.
 */
#include "clients/san/shell/preferences_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/common/shell/context_help.h"
#include "clients/platform/system_error.h"
#include "clients/san/events/alert_settings.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/list_output_frame.h"

namespace san {
namespace {

// Pairs of control id and help id, closed by a zero pair. The control ids are those the
// constructor puts into the object names, so the two change together.
constexpr uint32_t kPreferencesHelp[] = {607,  136192, 2600, 136193, 2601, 136194, 769,  136195, 2603, 136196,
                                         2606, 136197, 2605, 136198, 2604, 136199, 2525, 136200, 0,    0};

// The box is made without a parent; the dialog owns it once it is in the dialog's layout.
QCheckBox *Check(const char *text, int id) {
  auto *box = new QCheckBox(text);
  box->setObjectName(QString("idc%1").arg(id));
  return box;
}

// Ten characters always fit a long long, so an overlong number cannot overflow in Number and is
// refused by its range.
QLineEdit *NumberEdit(int id) {
  auto *edit = new QLineEdit;
  edit->setObjectName(QString("idc%1").arg(id));
  edit->setMaxLength(10);
  return edit;
}

} // namespace

// The auto configurator flag lives in the alert settings, not with the others, which is why accept
// saves twice.
PreferenceValues PreferenceValues::Of(const CClientApp &app) {
  PreferenceValues v;
  v.defaultHotSpare = uint32_t(app.settings.add_default_hot_spare);
  v.mixedDriveSizes = uint32_t(app.settings.mix_size_disk);
  v.searchAllGroups = uint32_t(app.settings.search_all_groups);
  v.autoConfigurator = uint32_t(app.alerts.auto_config_on);
  v.spanLogicalDrives = uint32_t(app.settings.span_enabled);
  v.dataPort = app.settings.data_port;
  v.eventPort = app.settings.event_port;
  v.logViewSize = app.settings.log_view_size;
  return v;
}

// Changes the running application only; saving is left to accept. The data port goes to two
// places, the settings that are saved and the link's context. The 16-bit casts rely on Read's
// range: 65536 would become 0.
void PreferenceValues::ApplyTo(CClientApp &app) const {
  app.settings.add_default_hot_spare = int(defaultHotSpare);
  app.settings.mix_size_disk = int(mixedDriveSizes);
  app.settings.search_all_groups = int(searchAllGroups);
  app.alerts.auto_config_on = int(autoConfigurator);
  app.settings.span_enabled = int(spanLogicalDrives);
  app.settings.data_port = uint16_t(dataPort);
  app.Context().data_port = uint16_t(dataPort);
  app.settings.event_port = uint16_t(eventPort);
  app.settings.log_view_size = logViewSize;
  if (CListOutputFrame *viewer = app.LogViewer()) viewer->SetLogViewSize(size_t(logViewSize));
}

CPreferencesDlg::CPreferencesDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("dialog763");
  setWindowTitle("Preferences");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto *layout = new QVBoxLayout(this);
  span_ = Check("Enable Logical Drive Spanning", 607);
  mixed_ = Check("Enable Mixed Physical Drive Sizes", 2600);
  auto_config_ = Check("Enable Auto Configurator Upon Entry", 2601);
  hot_spare_ = Check("Add Default Hot Spare", 769);
  search_all_ = Check("Search All Groups for SAN Mapping", 2603);
  for (QCheckBox *box : {span_, mixed_, auto_config_, hot_spare_, search_all_}) layout->addWidget(box);
  auto *numbers = new QFormLayout;
  data_port_ = NumberEdit(2606);
  event_port_ = NumberEdit(2605);
  log_view_size_ = NumberEdit(2604);
  numbers->addRow("Data Port", data_port_);
  numbers->addRow("Event Port", event_port_);
  numbers->addRow("Log View Size", log_view_size_);
  layout->addLayout(numbers);
  // The box is the dialog's before OK is made its default button: Enter
  // presses OK, wherever the keyboard is.
  auto *buttons = new QDialogButtonBox(this);
  auto *defaults = buttons->addButton("Set Defaults", QDialogButtonBox::ResetRole);
  defaults->setObjectName("idc2525");
  QPushButton *ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("idc1");
  ok->setDefault(true);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("idc2");
  // Only refills the controls, from the struct's initialisers (ports 157 and 159, 100 rows, auto
  // configurator on). Nothing is applied until OK, and Cancel still drops it.
  connect(defaults, &QPushButton::clicked, this, [this] { Show(PreferenceValues{}); });
  // accept is virtual, so OK runs this class's checks and not just QDialog's close.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  new common::ContextHelp(this, kPreferencesHelp, [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });
  Show(PreferenceValues::Of(App()));
}

// Any nonzero flag ticks its box, and Read gives back 1 for it, so a stored 2 becomes 1 after OK.
void CPreferencesDlg::Show(const PreferenceValues &v) {
  span_->setChecked(v.spanLogicalDrives != 0);
  mixed_->setChecked(v.mixedDriveSizes != 0);
  auto_config_->setChecked(v.autoConfigurator != 0);
  hot_spare_->setChecked(v.defaultHotSpare != 0);
  search_all_->setChecked(v.searchAllGroups != 0);
  data_port_->setText(QString::number(v.dataPort));
  event_port_->setText(QString::number(v.eventPort));
  log_view_size_->setText(QString::number(v.logViewSize));
}

// Both limits are allowed values. Empty or non-numeric text fails the conversion and gets the same
// box as a number out of range: "70000" as a port is told the range 1 to 65535. The field is then
// focused with its text selected, so typing replaces it.
std::optional<unsigned> CPreferencesDlg::Number(QLineEdit *edit, int low, int high) {
  bool ok = false;
  const long long value = edit->text().trimmed().toLongLong(&ok);
  if (ok && value >= low && value <= high) return unsigned(value);
  // Two ints of at most 11 characters each bring the text to 60 characters, well inside the
  // buffer.
  char text[96];
  std::snprintf(text, sizeof text, kRangeText, low, high);
  App().ShowBox(text, plat::BoxIcon::Warning);
  edit->setFocus();
  edit->selectAll();
  return std::nullopt;
}

std::optional<PreferenceValues> CPreferencesDlg::Read() {
  PreferenceValues v;
  v.defaultHotSpare = hot_spare_->isChecked();
  v.mixedDriveSizes = mixed_->isChecked();
  v.searchAllGroups = search_all_->isChecked();
  v.autoConfigurator = auto_config_->isChecked();
  v.spanLogicalDrives = span_->isChecked();
  // Each number returns at once when refused, so the user sees one box at a time, for the first
  // bad field.
  const auto data = Number(data_port_, kMinPort, kMaxPort);
  if (!data) return std::nullopt;
  const auto event = Number(event_port_, kMinPort, kMaxPort);
  if (!event) return std::nullopt;
  const auto rows = Number(log_view_size_, kMinLogViewSize, kMaxLogViewSize);
  if (!rows) return std::nullopt;
  v.dataPort = *data;
  v.eventPort = *event;
  v.logViewSize = int(*rows);
  return v;
}

// Every early return keeps the dialog open with the user's entries; only a complete save reaches
// QDialog::accept.
void CPreferencesDlg::accept() {
  const std::optional<PreferenceValues> values = Read();
  if (!values) return;
  CClientApp &app = App();
  // Compared with the values in effect, not with those first shown: after a failed save the new
  // ports are already applied, and a second OK does not ask again.
  if ((values->dataPort != app.settings.data_port || values->eventPort != app.settings.event_port) &&
      app.ShowBox(kPortWarning, plat::BoxIcon::Warning, plat::BoxButtons::YesNo, 1) != plat::IDYES)
    return;
  // Must come before the saves, which write from the application's settings and alerts.
  values->ApplyTo(app);
  // Both saves run even when the first fails; the box then reports the profile's error ahead of
  // the other.
  const int profile = SaveProfileSettings(app.settings_context, app.settings);
  const int smart = SaveSmartConfigSetting(app.settings_context.path, app.alerts);
  if (const int rc = profile ? profile : smart) {
    // The values stay in effect for this run.
    char text[512];
    std::snprintf(text, sizeof text, kSaveFailed, rc, plat::FormatSystemError(rc).c_str());
    app.ShowBox(text, plat::BoxIcon::Warning);
    return;
  }
  QDialog::accept();
}

} // namespace san
