/*
 * Builds four small dialogs: counted messages, bad data blocks, a server query and the drives of a
 * suspended configuration. The first two are modeless, delete themselves on close and are fed by
 * later calls to ShowMessage and AddEntry. The query popup closes only through its caller, with
 * cancelling routed to a callback. The last one fills its list while it is constructed: Fill reads
 * each group's records over a copy of the connection, InstallAbortedRows parses them into rows,
 * and the rows become list items.
 */
#include "clients/san/shell/status_popups.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "clients/common/shell/text_fit.h"
#include "clients/platform/box_help.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/engine/device_kinds.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/shell_images.h"
#include "protocol/bytes.h"

namespace san {
namespace {

// Configuration records of a group: a drive record is 16 bytes with 15 in
// its first byte; any other record is 16 bytes and 8 per entry of byte 8.
constexpr uint8_t kDriveRecord = 15;
constexpr size_t kRecordHead = 16;
constexpr size_t kRecordEntry = 8;
// An offset, not a count: the byte at 8 holds the number of entries.
constexpr size_t kRecordEntries = 8;
// This and the next three are byte offsets within a drive record.
constexpr size_t kDriveState = 1;
constexpr size_t kDriveBlocks = 4;
constexpr size_t kDriveChannel = 9;
constexpr size_t kDriveTarget = 10;
constexpr uint8_t kOfflineBit = 0x04;
// 0x3000 is 12288 bytes, room for 768 records of 16 bytes.
constexpr size_t kGroupRecordsSize = 0x3000;
constexpr int kMaxGroups = 64;

QPushButton *Button(QDialogButtonBox *box, const char *text, int id, QDialogButtonBox::ButtonRole role) {
  QPushButton *b = box->addButton(text, role);
  b->setObjectName(QString("idc%1").arg(id));
  return b;
}

// Widths are given in average characters of the list's font: 19 at 6 pixels makes 114. Labels must
// be set first, since the fitting that follows works on the headers.
void SetColumns(QTreeWidget *list, const std::vector<std::pair<const char *, int>> &columns) {
  const int unit = list->fontMetrics().averageCharWidth();
  QStringList names;
  for (auto &[name, width] : columns) names << name;
  list->setHeaderLabels(names);
  for (size_t c = 0; c < columns.size(); ++c) list->setColumnWidth(int(c), columns[c].second * unit);
  common::FitColumnsToHeaders(*list);
  common::ShowAllColumns(*list);
  list->setRootIsDecorated(false);
}

// The kind is checked against both ends of the name table, so a negative or too large one gives an
// empty name.
std::string DisplayStateName(const CClientApp &app, uint8_t state) {
  const int kind = app.GetDeviceDisplayKind(state);
  return kind >= 0 && size_t(kind) < kDeviceStateNames.size() ? kDeviceStateNames[size_t(kind)] : "";
}

} // namespace

CMessagePopupDlg::CMessagePopupDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("dialog631");
  // Closing destroys the object, so it must be created with new, and a holder needs a pointer that
  // clears itself.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  auto *layout = new QHBoxLayout(this);
  auto *icon = new QLabel;
  icon->setObjectName("idc635");
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  layout->addWidget(icon, 0, Qt::AlignTop);
  auto *column = new QVBoxLayout;
  text_ = new QLabel("Message");
  text_->setObjectName("idc1845");
  column->addWidget(text_);
  auto *buttons = new QDialogButtonBox;
  connect(Button(buttons, "OK", 1, QDialogButtonBox::AcceptRole), &QPushButton::clicked, this, &QDialog::close);
  column->addWidget(buttons);
  // The label and buttons were made without a parent; adding their layout here gives them to the
  // dialog.
  layout->addLayout(column);
}

void CMessagePopupDlg::ShowMessage(const std::string &text, const std::string &caption) {
  // Counts over the popup's lifetime: with caption "Rebuild" the second message is titled "Rebuild
  // # 2", and a newly created popup starts again without a number. Only the latest text is kept.
  ++messageCount;
  messageText = text;
  setWindowTitle(messageCount == 1 ? QString::fromStdString(caption)
                                   : QString("%1 # %2").arg(QString::fromStdString(caption)).arg(messageCount));
  text_->setText(QString::fromStdString(messageText));
  show();
  raise();
  activateWindow();
}

CBadDataBlockDlg::CBadDataBlockDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("dialog654");
  setWindowTitle("Bad Data Block Warning");
  setAttribute(Qt::WA_DeleteOnClose);
  auto *layout = new QVBoxLayout(this);
  auto *text = new QLabel("Bad data blocks found on the logical drive(s) are listed below. Use OS/Application specific "
                          "disk analysis utility to investigate data affected by the bad data blocks. Restoring the "
                          "affected data will fix the bad data blocks.");
  text->setWordWrap(true);
  layout->addWidget(text);
  auto *group = new QGroupBox(" Logical Drive(s) with bad data blocks");
  auto *inner = new QVBoxLayout(group);
  list_ = new QTreeWidget;
  list_->setObjectName("idc1909");
  SetColumns(list_, {{"Server", 19}, {"Controller", 12}, {"Logical Drive", 12}});
  inner->addWidget(list_);
  layout->addWidget(group);
  auto *buttons = new QDialogButtonBox;
  connect(Button(buttons, "OK", 2, QDialogButtonBox::RejectRole), &QPushButton::clicked, this, &QDialog::close);
  layout->addWidget(buttons);
  // Shown from the constructor, so the window is already up, with an empty list, when the first
  // AddEntry comes.
  show();
}

// Unpacks the two halves: 0x00020001 is server index 2, controller 1. Without a Global Status view
// the server column stays empty.
void CBadDataBlockDlg::AddEntry(int logical_drive, uint32_t server_and_controller) {
  const CClientApp &app = App();
  const std::string server =
      app.m_pGlobalStatus ? app.m_pGlobalStatus->GetServerName(int(server_and_controller >> 16)) : "";
  auto *row = new QTreeWidgetItem(
      {QString::fromStdString(server), QString::number(server_and_controller & 0xFFFF), QString::number(logical_drive)});
  list_->insertTopLevelItem(0, row);
  raise();
  activateWindow();
}

CServerQueryDlg::CServerQueryDlg(const std::string &text, QWidget *parent) : QDialog(parent) {
  setObjectName("dialog766");
  setWindowTitle("Server Query");
  auto *layout = new QVBoxLayout(this);
  text_ = new QLabel(QString::fromStdString(text));
  text_->setObjectName("idc2691");
  text_->setAlignment(Qt::AlignCenter);
  layout->addWidget(text_);
  // F1 here asks the window the popup stands over, as in a box.
  plat::PassBoxHelpToOwner(*this, parent);
}

void CServerQueryDlg::SetQueryText(const std::string &text) { text_->setText(QString::fromStdString(text)); }

// A further call replaces the callback but does not add a second button.
void CServerQueryDlg::OfferCancel(std::function<void()> on_cancel) {
  on_cancel_ = std::move(on_cancel);
  if (cancel_) return;
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("idc2");
  // Keeps Enter from pressing Cancel by way of auto-default.
  cancel_->setAutoDefault(false);
  layout()->addWidget(cancel_);
  layout()->setAlignment(cancel_, Qt::AlignHCenter);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

// Does not call the base class, so the dialog stays open even after a cancel; Escape and the title
// bar's close arrive here as well. The caller ends the popup by destroying it.
void CServerQueryDlg::reject() {
  // Without a Cancel the popup stays until its caller destroys it.
  if (!on_cancel_) return;
  if (cancel_) cancel_->setEnabled(false);
  // Empties the member before the callback runs, so a second cancel during it returns at the check
  // above. Nothing touches the dialog after the call, so the callback may destroy it.
  std::exchange(on_cancel_, nullptr)();
}

// Walks the records by their own lengths and makes a row for each drive record. A zero-filled tail
// is passed over 16 bytes at a time and gives no rows.
std::vector<InstallAbortedRow> InstallAbortedRows(std::span<const uint8_t> records,
                                                  const std::function<std::string(uint8_t)> &state_name) {
  std::vector<InstallAbortedRow> rows;
  size_t at = 0;
  // Each record's head must lie inside the data before it is read.
  while (at + kRecordHead <= records.size()) {
    const uint8_t *r = records.data() + at;
    if (r[0] != kDriveRecord) {
      // A record with 2 entries is 16 + 8 x 2 = 32 bytes long. The step is at least 16, so the
      // walk always advances.
      at += kRecordHead + kRecordEntry * r[kRecordEntries];
      continue;
    }
    InstallAbortedRow row;
    row.channel = r[kDriveChannel];
    row.target = r[kDriveTarget];
    // Dividing by 2048 gives megabytes for 512-byte blocks: 4194304 blocks are 2048 MB. A
    // remainder is dropped.
    row.size_mb = proto::get_u32le(r + kDriveBlocks) >> 11;
    row.original_state = state_name(r[kDriveState]);
    // Tests one bit, so other bits in the state do not matter: 0x04 is offline, 0x03 is not. The
    // original state keeps the name from state_name; only the current state and the image change.
    const bool offline = r[kDriveState] & kOfflineBit;
    row.current_state = offline ? "Offline" : row.original_state;
    row.image = offline ? 1 : 0;
    rows.push_back(row);
    at += kRecordHead;
  }
  return rows;
}

CInstallAbortedDlg::CInstallAbortedDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("dialog742");
  setWindowTitle("Installation Aborted");
  auto *layout = new QVBoxLayout(this);
  auto *group = new QGroupBox("Physical Drives Found in the Configuration");
  auto *inner = new QVBoxLayout(group);
  list_ = new QTreeWidget;
  list_->setObjectName("idc1971");
  list_->setIconSize(QSize(16, 16));
  SetColumns(list_, {{"Channel", 8}, {"Target", 8}, {"Size (MB)", 8}, {"Original State", 14}, {"Current State", 14}});
  inner->addWidget(list_);
  layout->addWidget(group);
  layout->addWidget(new QLabel("If you want to accept above configuration and proceed, Press   'Accept'   else 'Cancel'."));
  auto *buttons = new QDialogButtonBox;
  connect(Button(buttons, "Accept", 1, QDialogButtonBox::AcceptRole), &QPushButton::clicked, this,
          [this] { OnAccept(); });
  connect(Button(buttons, "Cancel", 2, QDialogButtonBox::RejectRole), &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Last, because it needs list_ and its columns. The groups are read here, before the dialog is
  // shown.
  Fill();
}

void CInstallAbortedDlg::Fill() {
  CClientApp &app = App();
  CServerConnection copy(app.Connection());
  // The 4 extra bytes come before the records and are cut off before parsing.
  std::vector<uint8_t> group(4 + kGroupRecordsSize);
  // The order matches InstallAbortedRow::image: 0 is the present mark, 1 the offline mark.
  const QIcon images[2] = {QIcon(QPixmap::fromImage(SanBitmap(746))), QIcon(QPixmap::fromImage(SanBitmap(677)))};
  // Stops at the connection's group count or at 64, whichever is lower.
  for (int i = 0; i < copy.m_GroupCount && i < kMaxGroups; ++i) {
    // A group that cannot be read is left out, and the following ones are still listed.
    if (copy.GetGroupConfInfo(uint16_t(i), group) != 0) continue;
    const auto rows = InstallAbortedRows(std::span<const uint8_t>(group).subspan(4),
                                         [&](uint8_t state) { return DisplayStateName(app, state); });
    for (const InstallAbortedRow &row : rows) {
      auto *item = new QTreeWidgetItem({QString::number(row.channel), QString::number(row.target),
                                        QString::number(row.size_mb), QString::fromStdString(row.original_state),
                                        QString::fromStdString(row.current_state)});
      item->setIcon(0, images[row.image]);
      list_->addTopLevelItem(item);
    }
  }
}

void CInstallAbortedDlg::OnAccept() {
  CServerConnection copy(App().Connection());
  // Called before accept(), so the request has been made by the time the caller sees the dialog
  // accepted.
  copy.ClearConfSuspMode();
  accept();
}

} // namespace san
