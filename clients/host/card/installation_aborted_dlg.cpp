/*
 * Lists the disks recorded in a controller's suspended configuration and asks whether to accept
 * it. RunInstallationAborted builds the dialog, fills the list through OnInitDialog and runs it
 * modally. The rows come from the controller's group records, which are walked record by record.
 * Accepting sends the request that ends the suspension before the dialog closes; cancelling just
 * closes it.
 */
#include "clients/host/card/installation_aborted_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/common/engine/config_stream.h"
#include "clients/common/shell/text_fit.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/bitmaps.h"
#include "clients/host/card/card_view_model.h"
#include "clients/host/card/device_display_kind.h"
#include "protocol/bytes.h"

namespace host {

namespace {

constexpr int kDialogId = 742;
constexpr int kListId = 1971;
constexpr int kMaxGroups = 64;
constexpr size_t kGroupRecordSize = 16384;
constexpr uint8_t kOfflineBit = 0x04;
constexpr int kOnlineBitmap = 746, kOfflineBitmap = 677;

} // namespace

// Tries group numbers in turn until group_count of them have been read, so gaps in the numbering
// do no harm. If fewer can be read, the rows found so far are returned without an error.
std::vector<SuspendedDriveRow> CollectSuspendedDriveRows(CServerConnection &connection, int group_count) {
  std::vector<SuspendedDriveRow> rows;
  std::vector<uint8_t> record(kGroupRecordSize);
  int read = 0;
  for (int group = 0; group < kMaxGroups && read < group_count; ++group) {
    if (connection.GetGroupConfInfo(uint16_t(group), record) != 0) continue;
    ++read;
    // The group read checked the byte count against the record.
    const size_t n = std::min<size_t>(proto::get_u32le(record.data()), record.size() - 4);
    // The first four bytes hold the length, so the data starts after them, and the length is
    // limited to what the record can hold.
    const common::stream::Walk walk = common::stream::ReadAll({record.data() + 4, n});
    for (const common::stream::Record &r : walk.records) {
      if (!r.IsDevice()) continue;
      SuspendedDriveRow row;
      row.channel = r.channel;
      row.target = r.target;
      // Divides by 2048 to get MB: 4194304 becomes 2048.
      row.size_mb = r.size >> 11;
      row.image = (r.state & kOfflineBit) ? 1 : 0;
      // For state 5, bit 2 is set: the original state is the name for kDisplayOnline, since the
      // display kind ignores that bit here, while the current state reads "Offline".
      row.original_state = DeviceDisplayKindName(GetDeviceDisplayKind(r.state, true));
      row.current_state = row.image ? "Offline" : row.original_state;
      rows.insert(rows.begin(), row);
    }
  }
  return rows;
}

CInstallationAbortedDlg::CInstallationAbortedDlg(CClientApp &app, QWidget *parent) : QDialog(parent), app_(app) {
  setObjectName(QString("dlg%1").arg(kDialogId));
  setWindowTitle("Installation Aborted");
  auto *layout = new QVBoxLayout(this);
  auto *group = new QGroupBox("Physical Drives Found in the Configuration", this);
  auto *group_layout = new QVBoxLayout(group);
  list_ = new QTreeWidget(group);
  list_->setObjectName(QString("idc%1").arg(kListId));
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({"Channel", "Target", "Size (MB)", "Original State", "Current State"});
  // 8 and 14 average characters, and never narrower than the heading.
  const int w = fontMetrics().averageCharWidth();
  for (int c = 0; c < 5; ++c)
    list_->setColumnWidth(c, std::max((c < 3 ? 8 : 14) * w,
                                      fontMetrics().horizontalAdvance(list_->headerItem()->text(c)) + 2 * w));
  common::FitColumnsToHeaders(*list_);
  list_->setIconSize(QSize(16, 16));
  group_layout->addWidget(list_);
  layout->addWidget(group);
  layout->addWidget(new QLabel(
      "If you want to accept above configuration and proceed, Press   'Accept'   else 'Cancel'.", this));
  auto *buttons = new QDialogButtonBox(this);
  QPushButton *accept = buttons->addButton("Accept", QDialogButtonBox::AcceptRole);
  accept->setObjectName("idok");
  QPushButton *cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("idcancel");
  // Accept goes through OnAccept so that the suspension is cleared first; Cancel is wired straight
  // to reject and sends nothing.
  connect(accept, &QPushButton::clicked, this, [this] { OnAccept(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(std::max(62 * w, 480), 300);
}

void CInstallationAbortedDlg::OnInitDialog() {
  // The group reads are made through a local connection object instead of the application's own.
  CServerConnection copy(app_.Link());
  list_->clear();
  const std::vector<SuspendedDriveRow> rows = CollectSuspendedDriveRows(copy, copy.m_ConfigGroupCount);
  // Rows were collected top first; AddDriveRow puts each on top.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) AddDriveRow(*it);
}

void CInstallationAbortedDlg::AddDriveRow(const SuspendedDriveRow &row) {
  auto *item = new QTreeWidgetItem;
  item->setText(0, QString::number(row.channel));
  const QImage image = HostBitmap(row.image ? kOfflineBitmap : kOnlineBitmap);
  // A missing picture leaves the row without an icon, but its text is still shown.
  if (!image.isNull()) item->setIcon(0, QIcon(QPixmap::fromImage(image)));
  item->setText(1, QString::number(row.target));
  item->setText(2, QString::number(row.size_mb));
  item->setText(3, QString::fromStdString(row.original_state));
  item->setText(4, QString::fromStdString(row.current_state));
  list_->insertTopLevelItem(0, item);
}

void CInstallationAbortedDlg::OnAccept() {
  CServerConnection copy(app_.Link());
  copy.ClearConfSuspMode(); // whatever it answers, the dialog ends with OK
  accept();
}

bool RunInstallationAborted(CClientApp &app) {
  CInstallationAbortedDlg dialog(app);
  // The constructor leaves the list empty, so this call must come before the dialog is run.
  dialog.OnInitDialog();
  // Without an interaction object the dialog runs its own modal loop; both ways yield the same
  // kind of result code.
  const int result = app.m_Interaction ? app.m_Interaction->RunDialog(dialog) : dialog.exec();
  return result == QDialog::Accepted;
}

} // namespace host
