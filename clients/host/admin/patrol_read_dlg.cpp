/*
 * Shows two drive dialogs of different lifetimes. The patrol read window polls on its own
 * connection: Refresh and OnStartStop share in_request_, so one request runs at a time, and Show
 * stores the running state that decides what the next button press sends. The predictive-failure
 * window sends one request on the application's connection while it is built and replaces its
 * preset texts only if that succeeds.
 */
#include "clients/host/admin/patrol_read_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <cstdio>

#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/dialog_help.h"
#include "protocol/bytes.h"

namespace host {
namespace {

constexpr uint32_t kPatrolHelp[] = {2024, 134688, 1, 134689, 0, 0};
constexpr uint32_t kPfaHelp[] = {2541, 134694, 2543, 134695, 2542, 134696, 2, 134693, 0, 0};
// Where the pass-through reply's data starts in the connection's buffer.
constexpr size_t kReplyData = 156;
// Bytes of the device record that carry the predictive-failure sense.
constexpr size_t kPfaSenseKey = 44, kPfaAsc = 45, kPfaAscq = 46;

QLabel *Value(const char *text, int id) {
  auto *label = new QLabel(text);
  label->setObjectName(QString("idc%1").arg(id));
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setMinimumWidth(48);
  return label;
}

QPushButton *Button(const char *text, int id) {
  auto *button = new QPushButton(text);
  button->setObjectName(QString("idc%1").arg(id));
  return button;
}

// Runs body with the flag set; a nested call while it is set is refused.
template <typename Body> bool Guarded(bool &flag, Body body) {
  // False means that body did not run at all, so a caller must not use anything body would have
  // filled in.
  if (flag) return false;
  flag = true;
  body();
  flag = false;
  return true;
}

} // namespace

// The answer must hold at least six readable bytes. The count is little-endian, so bytes 0x2C 0x01
// give 300. Only the lowest bit of byte 5 counts: 0x81 reads as running, 0x80 as stopped.
PatrolReadStatus DecodePatrolReadStatus(const uint8_t *answer) {
  PatrolReadStatus s;
  s.iterations = proto::get_u16le(answer);
  s.percent = answer[4];
  s.running = answer[5] & 1;
  return s;
}

CPatrolReadStatusDlg::CPatrolReadStatusDlg(QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint), app_(app),
      link_(std::make_unique<CServerConnection>(app.Link())) {
  setObjectName("CPatrolReadStatusDlg");
  setWindowTitle("Patrol Read Status");
  // Closing deletes the dialog, and the destructor then stops the timer and clears the
  // application's field.
  setAttribute(Qt::WA_DeleteOnClose);
  iterations_ = Value("0", 2537);
  percent_ = Value("0", 2538);
  start_stop_ = Button("Start", 2024);
  QPushButton *close = Button("Close", 1);
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Patrol Read Iterations Completed since start up:"), 0, 0);
  grid->addWidget(iterations_, 0, 1);
  grid->addWidget(new QLabel("Patrol Read completed in Current Iteration:"), 1, 0);
  grid->addWidget(percent_, 1, 1);
  grid->addWidget(new QLabel("%"), 1, 2);
  grid->addWidget(start_stop_, 2, 0, Qt::AlignLeft);
  grid->addWidget(close, 2, 1, 1, 2);
  connect(start_stop_, &QPushButton::clicked, this, [this] { OnStartStop(); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  InstallDialogHelp(this, kPatrolHelp);
  // Set before the first request, so that an open command handled while its error box is up would
  // find this dialog instead of making a second one.
  app_.m_PatrolStatusDlg = this;
  // Polled once here, because the timer's first tick comes only after a full interval.
  Refresh();
  connect(&timer_, &QTimer::timeout, this, [this] { Refresh(); });
  timer_.start(kPatrolPollMs);
}

CPatrolReadStatusDlg::~CPatrolReadStatusDlg() {
  timer_.stop();
  if (app_.m_PatrolStatusDlg.data() == this) app_.m_PatrolStatusDlg = nullptr;
}

bool CPatrolReadStatusDlg::Refresh() {
  PatrolReadStatus status;
  // The request shows its error boxes modally; the timer still fires under
  // them, and a second poll would pile up a second box.
  const bool ran = Guarded(in_request_, [&] { status = DecodePatrolReadStatus(link_->BkgndPtrlOpStatus()); });
  // After a refused call status still holds its zeros, and showing them would present a running
  // patrol read as stopped.
  if (ran) Show(status);
  return ran;
}

// Chooses by the state last shown, without asking the controller first. The guard is released
// before Refresh takes it again; called inside the guarded body, Refresh would be refused and the
// button would keep its old label. A press during an open request does nothing.
void CPatrolReadStatusDlg::OnStartStop() {
  const bool ran = Guarded(in_request_, [&] {
    if (running_)
      link_->BkgndPtrlOpStop();
    else
      link_->BkgndPtrlOpStart();
  });
  if (ran) Refresh();
}

void CPatrolReadStatusDlg::Show(const PatrolReadStatus &status) {
  iterations_->setText(QString::number(status.iterations));
  percent_->setText(QString::number(status.percent));
  running_ = status.running;
  // While stopped, the two numbers stay readable but greyed.
  iterations_->setEnabled(running_ != 0);
  percent_->setEnabled(running_ != 0);
  start_stop_->setText(running_ ? "Stop" : "Start");
}

CPatrolReadStatusDlg *OpenPatrolReadStatus(CClientApp &app, QWidget *parent) {
  // An empty field casts to null and leads on to a new dialog; one already open is returned as it
  // is.
  if (auto *open = dynamic_cast<CPatrolReadStatusDlg *>(app.m_PatrolStatusDlg.data())) return open;
  auto *dialog = new CPatrolReadStatusDlg(parent, app);
  dialog->show();
  return dialog;
}

CPfaInfoDlg::CPfaInfoDlg(uint8_t channel_, uint8_t target_, QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint), channel(channel_),
      target(target_) {
  setObjectName("CPfaInfoDlg");
  setWindowTitle("PFA Information");
  QLabel *key = Value("4", 2541), *asc = Value("20", 2543), *ascq = Value("54", 2542);
  QPushButton *close = Button("Close", 2);
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Sense Key :"), 0, 0);
  grid->addWidget(key, 0, 1);
  grid->addWidget(new QLabel("ASC :"), 1, 0);
  grid->addWidget(asc, 1, 1);
  grid->addWidget(new QLabel("ASCQ :"), 2, 0);
  grid->addWidget(ascq, 2, 1);
  grid->addWidget(close, 3, 0, 1, 2);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  InstallDialogHelp(this, kPfaHelp);
  CServerConnection &link = app.Link();
  // The controls and the close button are complete by now, so leaving early still gives a usable
  // dialog.
  if (link.GetPhysDevInfoValid(app.m_CurrentController, channel, target, 0, false) != 0) return;
  // Points into the shared connection's buffer and is no copy, so the bytes are read out before
  // the link is used again.
  const uint8_t *record = &link.m_Buffer[kReplyData];
  // The longest text, "0xff" with its terminator, takes five bytes. The sense key is not padded,
  // the other two are: a value of 5 shows as "0x5" there and as "0x05" below.
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", record[kPfaSenseKey]);
  key->setText(text);
  std::snprintf(text, sizeof text, "0x%02x", record[kPfaAsc]);
  asc->setText(text);
  std::snprintf(text, sizeof text, "0x%02x", record[kPfaAscq]);
  ascq->setText(text);
}

} // namespace host
