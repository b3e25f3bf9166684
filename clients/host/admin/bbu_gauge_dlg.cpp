/*
 * Runs the gauge dialog on a single status read. RunBbuGauge reads the record and builds the
 * dialog only if that succeeds; the dials, labels and spin box are filled once from the parsed
 * copy. Each dial keeps its own values and paints itself through the functions of bbu_gauge.h. The
 * threshold is edited in whole hours and goes back to the caller beside the hours it started from;
 * apart from the status read, nothing is sent to the controller here.
 */
#include "clients/host/admin/bbu_gauge_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "clients/host/admin/bbu_command.h"
#include "clients/host/admin/bbu_gauge.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"

namespace host {
namespace {

// The first number of each pair matches an idc object name given in the dialog's constructor; a
// zero pair ends the table.
constexpr uint32_t kHelpPairs[] = {2, 0x20490, 1, 0x20491, 1825, 0x20492, 148, 0x20493, 1831, 0x20494,
                                   1832, 0x20495, 0, 0};
constexpr int kPowerKind = 1, kChargeKind = 0;
constexpr int kLabelBox = 20;
const QColor kLabelColour(0xC0, 0xC0, 0xC0);

// Hands the widget back with its own type, so a new widget can be named inside the call that adds
// it.
template <typename T> T *Named(T *w, int id) {
  w->setObjectName(QString("idc%1").arg(id));
  return w;
}

} // namespace

CBbuGauge::CBbuGauge(int kind, QWidget *parent) : QWidget(parent), kind_(kind) {
  setFixedSize(kWidth, kHeight);
}

void CBbuGauge::SetStatus(const common::BbuStatus &s) {
  current_minutes_ = s.current_minutes;
  maximum_minutes_ = s.maximum_minutes;
  charge_ = s.charge;
  version_ = s.version;
  type_ = s.type;
  flags_ = s.flags;
  // Only schedules a repaint; the needle moves when paintEvent next runs.
  update();
}

// Both kinds share the dial's 0 to 100 scale. A current power of 4321 minutes is 72 hours and 1
// minute, so the needle stands at 73.
int CBbuGauge::Value() const { return kind_ == kPowerKind ? PowerGaugeValue(current_minutes_) : charge_; }

void CBbuGauge::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The dial's face: black, with a grey scale arc around the needle's centre.
  p.fillRect(rect(), Qt::black);
  // Only the centre is used from this needle, so the value passed does not matter. The arc's
  // radius is 6 pixels more than the needle's length.
  const GaugeNeedle centre = GaugeNeedleFor(width(), height(), 0);
  const int radius = width() / 3 + 6;
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), 3));
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from the right, so this
  // draws the upper half circle.
  p.drawArc(QRect(centre.x0 - radius, centre.y0 - radius, 2 * radius, 2 * radius), 0, 180 * 16);
  p.setPen(kLabelColour);
  QFont font = p.font();
  font.setPixelSize(10);
  p.setFont(font);
  for (const GaugeLabel &label : GaugeLabels(height()))
    p.drawText(QRect(label.left, label.top, kLabelBox, kLabelBox), Qt::AlignCenter, QString::number(label.value));
  const GaugeNeedle n = GaugeNeedleFor(width(), height(), Value());
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine));
  p.drawLine(n.x0, n.y0, n.x1, n.y1);
}

CBbuGaugeDlg::CBbuGaugeDlg(const common::BbuStatus &status, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint) {
  setObjectName("CBbuGaugeDlg");
  setWindowTitle("Intelligent Battery Backup Unit");
  // Whole hours are rounded down here, while the power dial rounds up: a maximum of 630 minutes
  // limits the edit to 10 hours, though a current power of 630 puts the needle at 11.
  start_hours_ = status.threshold_minutes / 60;
  max_hours_ = status.maximum_minutes / 60;
  auto *layout = new QVBoxLayout(this);
  auto *dials = new QGridLayout;
  auto *power = Named(new CBbuGauge(kPowerKind, this), 1831);
  auto *charge = Named(new CBbuGauge(kChargeKind, this), 1832);
  power->SetStatus(status);
  charge->SetStatus(status);
  dials->addWidget(new QLabel("Power Time (hours)", this), 0, 0, Qt::AlignHCenter);
  dials->addWidget(new QLabel("Charge Level (%)", this), 0, 1, Qt::AlignHCenter);
  dials->addWidget(power, 1, 0);
  dials->addWidget(charge, 1, 1);
  auto *times = new QHBoxLayout;
  times->addWidget(new QLabel("Current:", this));
  times->addWidget(Named(new QLabel(QString::fromStdString(HoursMinutesText(status.current_minutes)), this), 1835));
  times->addSpacing(12);
  times->addWidget(new QLabel("Max:", this));
  times->addWidget(Named(new QLabel(QString::fromStdString(HoursMinutesText(status.maximum_minutes)), this), 1836));
  times->addStretch();
  dials->addLayout(times, 2, 0);
  auto *level = new QHBoxLayout;
  level->addWidget(new QLabel("Charge Level:", this));
  level->addWidget(Named(new QLabel(QString::number(status.charge), this), 1838));
  level->addStretch();
  dials->addLayout(level, 2, 1);
  layout->addLayout(dials);

  auto *threshold = new QHBoxLayout;
  threshold->addWidget(new QLabel("Low Power Alarm Threshold (hours):", this));
  spin_ = Named(new QSpinBox(this), 148);
  // The range must come before the value: a spin box starts out with 0 to 99 and would cut a
  // higher threshold.
  spin_->setRange(0, max_hours_);
  spin_->setAlignment(Qt::AlignRight);
  spin_->setValue(std::min(start_hours_, max_hours_));
  // The spin box creates this edit as its own child and owns it; it is fetched here to be named
  // and watched.
  threshold_edit_ = spin_->findChild<QLineEdit *>();
  threshold_edit_->setObjectName("idc1825");
  // textEdited fires for the user's typing and not for text set by code, so the setValue in
  // OnThresholdEdited does not call it again.
  connect(threshold_edit_, &QLineEdit::textEdited, this, [this](const QString &text) { OnThresholdEdited(text); });
  threshold->addWidget(spin_);
  threshold->addStretch();
  layout->addLayout(threshold);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Named(buttons->button(QDialogButtonBox::Ok), 1);
  Named(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  InstallDialogHelp(this, kHelpPairs);
}

int CBbuGaugeDlg::Hours() const { return spin_->value(); }

void CBbuGaugeDlg::OnThresholdEdited(const QString &text) {
  // With a maximum of 10 hours, "25" becomes 10 and "-3" becomes 0. An empty text gives -1 and
  // leaves the spin box alone, so the user can clear the edit and type a new number.
  const int hours = ClampGaugeHours(text.toStdString(), max_hours_);
  if (hours >= 0) spin_->setValue(hours);
}

BbuGaugeResult RunBbuGauge(CClientApp &app, QWidget *parent) {
  std::array<uint8_t, common::kBbuStatusSize> record{};
  CServerConnection &link = app.Link();
  link.m_Quiet = 1; // a refusal shows in the box below
  if (const int result = link.GetBbuInfo(record); result != 0) {
    // Values of a battery that was never read are not shown as its own.
    app.ShowBox(common::BbuFailureText("Get BBU Status command failed.", result, int32_t(link.m_LastFirmwareStatus),
                                       int32_t(link.m_LastServerError)),
                plat::BoxIcon::Error);
    return {};
  }
  CBbuGaugeDlg dialog(common::ParseBbuStatus(record), parent);
  const int answer = app.m_Interaction ? app.m_Interaction->RunDialog(dialog) : dialog.exec();
  BbuGaugeResult result;
  // The hours are filled in after Cancel as well, so the caller has to test accepted before using
  // them. They are read while the dialog still exists on the stack.
  result.accepted = answer == QDialog::Accepted;
  result.start_hours = dialog.StartHours();
  result.hours = dialog.Hours();
  return result;
}

} // namespace host
