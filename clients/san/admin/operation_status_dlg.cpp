/*
 * Two Qt dialogs show a controller's long operations: they hold the widgets and a timer, while a
 * model sends the requests and decides texts and button states. On a tick a dialog stops its
 * timer, lets the model read, copies the model's view into the widgets in Show and starts the
 * timer again. The modal list reads over the application's own connection. The modeless follower
 * deletes itself, and its finished_ flag sees to it that the activity mark is handed back at most
 * once.
 */
#include "clients/san/admin/operation_status_dlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/common/shell/context_help.h"
#include "clients/san/admin/admin_support.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"

namespace san {
namespace {

constexpr int kListPollMs = 5000;
constexpr int kFollowPollMs = 2000;
constexpr std::array<int, 8> kBarIds{2639, 2647, 2648, 2649, 2650, 2651, 2652, 2653};
constexpr uint32_t kNoHelpPairs[] = {0, 0};

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  // QDialog would otherwise let Enter press one of these buttons, and the cancels are among them.
  b->setAutoDefault(false);
  return b;
}
QLabel *Text(int id, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setObjectName(QString("idc%1").arg(id));
  return l;
}
int HelpOf(const plat::HelpRequest &r) { return App().DoWinHelp(r); }

// The follower's bar: light grey, the done part blue from the left, drawn
// off screen and copied in one step (QWidget's double buffer).
class ProgressStrip : public QWidget {
public:
  explicit ProgressStrip(QWidget *parent) : QWidget(parent) {
    setObjectName("idc1543");
    setMinimumSize(260, 20);
  }
  int percent = 0;

protected:
  // Multiplies before dividing to keep the integer share: 260 pixels at 50 percent give 130, plus
  // one. The extra pixel leaves a thin blue line at 0 percent and is clipped at 100.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(192, 192, 192));
    p.fillRect(QRect(0, 0, width() * percent / 100 + 1, height()), QColor(0, 0, 255));
  }
};

} // namespace

// ---- CLongOpStatusDlg

CLongOpStatusDlg::CLongOpStatusDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CLongOpStatusDlg");
  setWindowTitle("Long Op Status");
  CClientApp &app = App();
  // Taken once, so that Refreshed ends the mark of the controller this list was opened for, even
  // when the application's current one changes.
  server_ = app.m_nServer;
  controller_ = app.m_nController.load();
  model_ = std::make_unique<LongOpListModel>(app.Connection(), controller_, uint8_t(app.m_nChannel),
                                             uint8_t(app.m_nTarget));
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  for (int r = 0; r < 8; ++r) {
    action_[size_t(r)] = Text(2655 + r, this);
    state_[size_t(r)] = Text(2663 + r, this);
    percent_[size_t(r)] = Text(2671 + r, this);
    auto *bar = new QProgressBar(this);
    bar->setObjectName(QString("idc%1").arg(kBarIds[size_t(r)]));
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    bar->setMinimumWidth(160);
    bar_[size_t(r)] = bar;
    action_[size_t(r)]->setMinimumWidth(120);
    state_[size_t(r)]->setMinimumWidth(200);
    grid->addWidget(action_[size_t(r)], r, 0);
    grid->addWidget(state_[size_t(r)], r, 1);
    grid->addWidget(percent_[size_t(r)], r, 2);
    grid->addWidget(bar, r, 3);
  }
  layout->addLayout(grid);
  auto *buttons = new QHBoxLayout;
  prev_ = Button("<< Prev", 2654, this);
  next_ = Button("Next >>", 383, this);
  cancel_long_ = Button("Cancel Long Op", 2688, this);
  cancel_bg_ = Button("Cancel BG Init", 2689, this);
  QPushButton *close = Button("Close", 8, this);
  for (QPushButton *b : {prev_, next_, cancel_long_, cancel_bg_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(next_, &QPushButton::clicked, this, [this] {
    model_->NextPage();
    Show();
  });
  connect(prev_, &QPushButton::clicked, this, [this] {
    model_->PrevPage();
    Show();
  });
  connect(cancel_long_, &QPushButton::clicked, this, [this] { model_->CancelLongOp(); });
  connect(cancel_bg_, &QPushButton::clicked, this, [this] { model_->CancelBackgroundInit(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  new common::ContextHelp(this, kNoHelpPairs, HelpOf);
  // The start: cleared state and the first refresh; its failure shows.
  Refreshed(model_->Start());
  Show();
  timer_.setInterval(kListPollMs);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  timer_.start();
}

// Takes the result of Start or Tick. A failure leaves the activity entry alone, because a failed
// read does not tell whether the operations ended.
void CLongOpStatusDlg::Refreshed(int result) {
  CClientApp &app = App();
  if (result != 0) {
    app.ReportServerConnectError(nullptr, app.m_nServer);
    return;
  }
  if (!model_->Idle()) return;
  // The end the list shows is the end of the controller's busy time too
  // (an expansion's mark or an initialisation's count); a mark that a
  // follower dialog shows (4-6) is that dialog's to end.
  const CControllerActivity activity = ActivityOf(app, server_, controller_);
  if (activity.longOperation >= kLongOpRebuild && activity.longOperation <= kLongOpOther)
    SetLongOpActivity(app, server_, controller_, kNoLongOperation);
  if (activity.initRunning != 0) SetInitActivity(app, server_, controller_, 0);
}

void CLongOpStatusDlg::OnTimer() {
  // Stopped during the read so that a slow request or an error report cannot be entered by a
  // second tick. Five seconds is thus the pause between refreshes, not their period.
  timer_.stop();
  Refreshed(model_->Tick());
  Show();
  timer_.start(kListPollMs);
}

// Writes all eight rows each time: a row past the end of the list comes back empty, which clears
// what another page had there.
void CLongOpStatusDlg::Show() {
  for (int r = 0; r < 8; ++r) {
    const LongOpListModel::ShownRow row = model_->Shown(r);
    action_[size_t(r)]->setText(QString::fromStdString(row.action));
    state_[size_t(r)]->setText(QString::fromStdString(row.drive_state));
    percent_[size_t(r)]->setText(QString::fromStdString(row.percent));
    bar_[size_t(r)]->setVisible(row.bar_shown);
    bar_[size_t(r)]->setValue(row.bar);
  }
  next_->setEnabled(model_->next_enabled);
  prev_->setEnabled(model_->prev_enabled);
  cancel_long_->setEnabled(model_->cancel_long_enabled);
  cancel_long_->setText(QString::fromStdString(model_->cancel_long_text));
  cancel_bg_->setEnabled(model_->cancel_bg_enabled);
}

// ---- COperationStatusDlg

COperationStatusDlg::COperationStatusDlg(QWidget *parent) : QDialog(parent, Qt::Tool) {
  setObjectName("COperationStatusDlg");
  setAttribute(Qt::WA_DeleteOnClose);
  model_ = std::make_unique<RebuildPollModel>(App());
  auto *layout = new QVBoxLayout(this);
  drive_ = Text(172, this);
  layout->addWidget(drive_);
  group_ = new QGroupBox("% Complete", this);
  group_->setObjectName("idc381");
  auto *group_layout = new QVBoxLayout(group_);
  progress_ = new ProgressStrip(group_);
  group_layout->addWidget(progress_);
  layout->addWidget(group_);
  auto *buttons = new QHBoxLayout;
  cancel_ = Button("Cancel ...", 64, this);
  QPushButton *close = Button("Close", 2, this);
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Cancel is false only when the user answered No; the dialog then stays and goes on polling.
    if (model_->Cancel()) Finish();
  });
  connect(close, &QPushButton::clicked, this, [this] { Close(); });
  new common::ContextHelp(this, kNoHelpPairs, HelpOf);
  model_->Open();
  Show();
  timer_.setInterval(kFollowPollMs);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  timer_.start();
}

COperationStatusDlg::~COperationStatusDlg() { timer_.stop(); }

void COperationStatusDlg::OnTimer() {
  timer_.stop();
  // The failed poll has already set the activity mark to 0, so Finish leaves it there, and the
  // timer stays stopped.
  if (!model_->Tick()) {
    Finish();
    return;
  }
  Show();
  timer_.start(kFollowPollMs);
}

void COperationStatusDlg::Show() {
  const RebuildPollModel::View &v = model_->Shown();
  // An empty text means not known yet: the group box keeps "% Complete" until the first tick fills
  // its caption.
  if (!v.title.empty()) setWindowTitle(QString::fromStdString(v.title));
  drive_->setText(QString::fromStdString(v.drive_text));
  if (!v.group_caption.empty()) group_->setTitle(QString::fromStdString(v.group_caption));
  // progress_ is a plain QWidget in the header because ProgressStrip is local to this file. The
  // cast relies on the constructor storing nothing else in it.
  static_cast<ProgressStrip *>(progress_)->percent = v.percent;
  progress_->update();
  cancel_->setVisible(!v.cancel_hidden);
}

// The mark is handed back before Finish sets finished_; after that closeEvent leaves the mark
// alone.
void COperationStatusDlg::Close() {
  if (!finished_) model_->Close();
  Finish();
}

// Hides instead of calling close, so closeEvent does not run and the mark stays as the model left
// it. deleteLater waits for the event loop, because this can run inside a click or timer handler
// of the dialog itself.
void COperationStatusDlg::Finish() {
  finished_ = true;
  timer_.stop();
  hide();
  deleteLater();
}

void COperationStatusDlg::closeEvent(QCloseEvent *event) {
  // A close from outside (the controller window going) is the Close button's.
  if (!finished_) model_->Close();
  finished_ = true;
  timer_.stop();
  event->accept(); // WA_DeleteOnClose deletes it
}

// Escape arrives here in a QDialog; through Close it hands the mark back as the button does.
void COperationStatusDlg::reject() { Close(); }

QWidget *OpenOperationStatus(QWidget *parent) {
  auto *dialog = new COperationStatusDlg(parent);
  dialog->show();
  return dialog;
}

void RunLongOpStatus(QWidget *parent) {
  CLongOpStatusDlg dialog(parent);
  App().RunDialog(dialog);
}

} // namespace san
