/*
 * Asks for the scaling, visibility and highlight of graph items and hands them back through
 * Options(). The constructor copies the given options into the controls, two toggles keep the
 * controls consistent through UpdateEnabling(), and accept() checks the fields before it writes
 * them to options_. Until then, and after Cancel, Options() returns the values passed in.
 */
#include "clients/host/statistics/graph_options_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/settings_controls.h"
#include "clients/host/statistics/statistics_help.h"

namespace host {

namespace {
// The messages in accept() spell out these limits, so both change together.
constexpr double kMinUnit = 0.1, kMaxUnit = 10000;
constexpr long long kMaxOffset = 999999999;
} // namespace

CGraphOptionsDlg::CGraphOptionsDlg(CClientApp &app, const GraphOptions &options, int selectedRows, QWidget *parent)
    : QDialog(parent), app_(app), options_(options), selected_rows_(selectedRows) {
  setObjectName("CGraphOptionsDlg");
  setWindowTitle("Graph Options");
  InstallSettingsHelp(this, app, kGraphOptionsHelp);
  autoscale_ = NamedControl(new QCheckBox("Enable Autoscaling"), 2046);
  // QString::number keeps six significant digits, so 0.1f, about 0.1000000015 as a double, is
  // shown as "0.1".
  unit_ = NamedControl(new QLineEdit(QString::number(double(options.unit))), 2048);
  offset_ = NamedControl(new QLineEdit(QString::number(options.offset)), 2050);
  visible_ = NamedControl(new QCheckBox("Visible"), 2057);
  highlight_ = NamedControl(new QCheckBox("Highlight"), 2051);
  autoscale_->setChecked(options.autoscale);
  visible_->setChecked(options.visible || options.highlight);
  highlight_->setChecked(options.highlight);
  auto *scale = new QGroupBox("Y Scale");
  auto *scale_layout = new QGridLayout(scale);
  scale_layout->addWidget(autoscale_, 0, 0, 1, 2);
  scale_layout->addWidget(new QLabel("Unit:"), 1, 0);
  scale_layout->addWidget(unit_, 1, 1);
  scale_layout->addWidget(new QLabel("Offset:"), 2, 0);
  scale_layout->addWidget(offset_, 2, 1);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  NamedControl(buttons->button(QDialogButtonBox::Ok), 1);
  NamedControl(buttons->button(QDialogButtonBox::Cancel), 2);
  auto *layout = new QGridLayout(this);
  layout->addWidget(scale, 0, 0, 2, 1);
  layout->addWidget(visible_, 0, 1);
  layout->addWidget(highlight_, 1, 1);
  layout->addWidget(buttons, 2, 0, 1, 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &CGraphOptionsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CGraphOptionsDlg::reject);
  // Connected after the initial states are set, so the setChecked calls above run no handler;
  // UpdateEnabling() is called once at the end instead.
  connect(autoscale_, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  connect(highlight_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) visible_->setChecked(true);
    UpdateEnabling();
  });
  // Highlight is offered once, for one row that is not highlighted yet.
  highlight_->setEnabled(!options.highlight && selectedRows == 1);
  UpdateEnabling();
}

void CGraphOptionsDlg::UpdateEnabling() {
  unit_->setEnabled(!autoscale_->isChecked());
  offset_->setEnabled(!autoscale_->isChecked());
  visible_->setEnabled(!highlight_->isChecked());
}

// Both fields are checked even when autoscaling has greyed them out, and the checks come before
// the first write to options_, so a refused entry leaves the earlier values whole.
void CGraphOptionsDlg::accept() {
  bool ok = false;
  const double unit = unit_->text().toDouble(&ok);
  if (!ok || unit < kMinUnit || unit > kMaxUnit) {
    app_.ShowBox("Please enter a number between 0.1 and 10000.", plat::BoxIcon::Warning);
    return;
  }
  // toLongLong refuses an empty field and "12.5"; the upper limit fits int32_t, so the later cast
  // loses nothing.
  const long long offset = offset_->text().toLongLong(&ok);
  if (!ok || offset < 0 || offset > kMaxOffset) {
    app_.ShowBox("Please enter an integer between 0 and 999999999.", plat::BoxIcon::Warning);
    return;
  }
  options_.unit = float(unit);
  options_.offset = int32_t(offset);
  options_.autoscale = autoscale_->isChecked();
  options_.visible = visible_->isChecked();
  options_.highlight = highlight_->isChecked();
  QDialog::accept();
}

} // namespace host
