/*
 * Shows the controller system's shutdown status and sends the commands that prepare for power-off
 * or cancel the preparation. ReadStatus fills record_, ShutdownDisplayOf turns its first two bytes
 * into four flags, and UpdateDisplay puts those on the check boxes and buttons. Both command
 * handlers end in SettleAndShow, which waits and then takes the same read and display path, so the
 * widgets follow the last status read and not the command sent.
 */
#include "clients/san/shell/shutdown_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/common/shell/context_help.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"

namespace san {
namespace {

// Pairs of control id and help id, ended by a zero pair. The control ids are those in the idcN
// object names.
constexpr uint32_t kShutdownHelp[] = {613, 0x20D30, 2301, 0x20D31, 2302, 0x20D32, 2303, 0x20D33,
                                      2304, 0x20D34, 2,    0x20D35, 0,    0};
constexpr uint32_t kSettleMs = 3000;

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  b->setAutoDefault(false);
  return b;
}

} // namespace

// Bytes 1 and 0 give preparing and normal, with prepare off; bytes 0 and 0 leave only prepare on;
// bytes 0 and 1 turn on ready and leave both commands available.
ShutdownDisplay ShutdownDisplayOf(uint8_t byte0, uint8_t byte1) {
  ShutdownDisplay d;
  d.preparing = byte0 != 0;
  d.ready = byte1 != 0;
  d.prepare = byte0 == 0;
  d.normal = byte0 != 0 || byte1 != 0;
  return d;
}

CShutdownDlg::CShutdownDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CShutdownDlg");
  setWindowTitle("Shutdown");
  auto *layout = new QVBoxLayout(this);
  auto *text = new QLabel("Prepares the Controller System for shutdown: 1.) Flushes the cache. 2.) Shifts to "
                          "conservative cache mode. 3.) Electrically disconnects the BBU.",
                          this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto *status = new QGroupBox("Controller Status", this);
  auto *status_layout = new QHBoxLayout(status);
  preparing_ = new QCheckBox("Preparing for Shutdown", status);
  preparing_->setObjectName("idc613");
  ready_ = new QCheckBox("Ready to Power Off", status);
  ready_->setObjectName("idc2301");
  // The boxes only report status, so the user cannot toggle them.
  preparing_->setEnabled(false);
  ready_->setEnabled(false);
  QPushButton *refresh = Button("Refresh", 2302, status);
  status_layout->addWidget(preparing_);
  status_layout->addWidget(ready_);
  status_layout->addWidget(refresh);
  layout->addWidget(status);
  auto *buttons = new QHBoxLayout;
  prepare_ = Button("Prepare for Shutdown", 2303, this);
  normal_ = Button("Return to Normal Operation", 2304, this);
  QPushButton *cancel = Button("Cancel", 2, this);
  buttons->addWidget(prepare_);
  buttons->addWidget(normal_);
  buttons->addStretch();
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(refresh, &QPushButton::clicked, this, [this] {
    ReadStatus();
    UpdateDisplay();
  });
  connect(prepare_, &QPushButton::clicked, this, [this] { OnPrepare(); });
  connect(normal_, &QPushButton::clicked, this, [this] { OnReturnToNormal(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  new common::ContextHelp(this, kShutdownHelp, [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });
  ReadStatus();
  UpdateDisplay();
}

void CShutdownDlg::ReadStatus() {
  // A local buffer takes the reply, so a failed read leaves record_ with the last good bytes.
  std::array<uint8_t, 4> reply{};
  CServerConnection &link = App().Connection();
  link.m_QuietFirmwareError = 1; // the refusal shows in this dialog's own box
  if (link.GetShutdownStatus(reply) != 0) {
    App().ShowBox("Active-Active Get Shutdown Status command failed.", plat::BoxIcon::Error);
    return;
  }
  // Only the first 4 of the 12 bytes are replaced.
  std::copy(reply.begin(), reply.end(), record_.begin());
}

void CShutdownDlg::UpdateDisplay() {
  const ShutdownDisplay d = ShutdownDisplayOf(record_[0], record_[1]);
  preparing_->setChecked(d.preparing);
  ready_->setChecked(d.ready);
  prepare_->setEnabled(d.prepare);
  normal_->setEnabled(d.normal);
}

void CShutdownDlg::SettleAndShow() {
  CClientApp &app = App();
  {
    // The inner scope ends the wait cursor before ReadStatus, which may open an error box.
    plat::ScopedWaitCursor wait(app.Interaction());
    app.Clock().SleepMs(kSettleMs);
  }
  ReadStatus();
  UpdateDisplay();
}

void CShutdownDlg::OnPrepare() {
  if (App().Connection().PrepareShutdown() != 0)
    App().ShowBox("Active-Active Prepare for Shutdown command failed.", plat::BoxIcon::Error);
  // Runs after a failed command too, so the display is read afresh either way.
  SettleAndShow();
}

void CShutdownDlg::OnReturnToNormal() {
  if (App().Connection().CancelShutdown() != 0)
    App().ShowBox("Active-Active Cancel Shutdown command failed.", plat::BoxIcon::Error);
  SettleAndShow();
}

} // namespace san
