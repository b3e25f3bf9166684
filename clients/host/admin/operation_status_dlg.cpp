/*
 * Binds a modeless progress window to its model. A timer drives Poll, the model's answer decides
 * whether the controls are redrawn or the window ends, and Show copies the model's view into the
 * widgets. The buttons, the title bar and an ended or lost poll lead to Finish, which acts once.
 * Finish drops the model while the window still waits for its deferred deletion, so finished_ has
 * to be tested before model_ is used.
 */
#include "clients/host/admin/operation_status_dlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"

namespace host {
namespace {
constexpr uint32_t kHelp = 0x0002008E;
// Control id and help context in turn, ended by a pair of zeros; the five controls share one
// context.
constexpr uint32_t kHelpPairs[] = {172, kHelp, 381, kHelp, 1543, kHelp, 64, kHelp, 2, kHelp, 0, 0};

QPushButton *Button(const char *text, int id) {
  auto *button = new QPushButton(text);
  button->setObjectName(QString("idc%1").arg(id));
  return button;
}
} // namespace

OperationProgressBar::OperationProgressBar(QWidget *parent) : QWidget(parent) {
  setObjectName("idc1543");
  setMinimumSize(260, 22);
}

void OperationProgressBar::SetPercent(int percent) {
  percent_ = percent;
  update();
}

void OperationProgressBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(192, 192, 192));
  painter.setPen(Qt::black);
  painter.setBrush(QColor(0, 0, 255));
  // Multiplying before dividing keeps the share in whole numbers: 260 wide at 50 percent gives 260
  // * 50 / 100 + 1 = 131, while 50 / 100 first would give 0. The added 1 leaves a thin line at 0
  // percent.
  painter.drawRect(QRect(0, 0, width() * percent_ / 100 + 1, height() - 1));
}

COperationStatusDlg::COperationStatusDlg(QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), app_(app),
      model_(std::make_unique<OperationStatusModel>(app)) {
  setObjectName("COperationStatusDlg");
  drive_ = new QLabel("Current Logical Drive : ");
  drive_->setObjectName("idc172");
  group_ = new QGroupBox("  0% Completed");
  group_->setObjectName("idc381");
  bar_ = new OperationProgressBar;
  auto *inside = new QVBoxLayout(group_);
  inside->addWidget(bar_);
  cancel_ = Button("Cancel ...", 64);
  QPushButton *close = Button("Close", 2);
  auto *grid = new QGridLayout(this);
  grid->addWidget(drive_, 0, 0, 1, 2);
  grid->addWidget(group_, 1, 0, 1, 2);
  grid->addWidget(cancel_, 2, 0);
  grid->addWidget(close, 2, 1);
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancelOperation(); });
  connect(close, &QPushButton::clicked, this, [this] { Close(); });
  InstallDialogHelp(this, kHelpPairs);
  app_.m_LongOpStatusDlg = this;
  // Open has to fill the view before Show copies it. The timer starts last, so the first poll
  // comes one interval later and finds the controls built.
  model_->Open();
  Show();
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  timer_.start(kOperationPollMs);
}

COperationStatusDlg::~COperationStatusDlg() { timer_.stop(); }

void COperationStatusDlg::Show() {
  const OperationStatusModel::View &v = model_->Shown();
  // An empty text means nothing is known yet, so the label keeps what it had, such as the
  // constructor's "  0% Completed".
  if (!v.caption.empty()) setWindowTitle(QString::fromStdString(v.caption));
  cancel_->setVisible(!v.cancel_hidden);
  cancel_->setEnabled(v.cancel_enabled);
  if (!v.drive_text.empty()) drive_->setText(QString::fromStdString(v.drive_text));
  if (!v.progress_text.empty()) group_->setTitle(QString::fromStdString(v.progress_text));
  bar_->SetPercent(v.percent);
}

OperationStatusModel::Poll COperationStatusDlg::Poll() {
  if (finished_) return OperationStatusModel::Poll::Skipped;
  const OperationStatusModel::Poll result = model_->Tick();
  switch (result) {
  case OperationStatusModel::Poll::Running: Show(); break;
  case OperationStatusModel::Poll::Ended:
  case OperationStatusModel::Poll::Lost: Finish(false); break;
  case OperationStatusModel::Poll::Skipped: break;
  }
  return result;
}

void COperationStatusDlg::OnCancelOperation() {
  if (finished_) return;
  if (model_->Cancel()) Finish(false);
}

void COperationStatusDlg::Close() { Finish(true); }

void COperationStatusDlg::closeEvent(QCloseEvent *event) {
  // Refused so that Qt does not close the window itself; Finish hides it and schedules the
  // deletion.
  event->ignore();
  Finish(true);
}

void COperationStatusDlg::Finish(bool run_on) {
  if (finished_) return;
  // Set before anything else, so a call that comes back in during the steps below returns at once.
  finished_ = true;
  timer_.stop();
  if (run_on) model_->Close();
  model_.reset(); // the private connection goes with it
  // Cleared only while it still names this window, so an entry for another dialog is left alone.
  if (app_.m_LongOpStatusDlg.data() == this) app_.m_LongOpStatusDlg = nullptr;
  hide();
  // Finish can run inside a slot of this window's own button or timer, where an immediate delete
  // would destroy the object still in use.
  deleteLater();
}

QWidget *OpenOperationStatus(CClientApp &app, QWidget *parent) {
  auto *dialog = new COperationStatusDlg(parent, app);
  dialog->show();
  return dialog;
}

void CloseOperationStatus(QWidget *dialog) {
  // The cast gives null for a null pointer or another kind of widget, and then nothing happens.
  if (auto *status = dynamic_cast<COperationStatusDlg *>(dialog)) status->Close();
}

} // namespace host
