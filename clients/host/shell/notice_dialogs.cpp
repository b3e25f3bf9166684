/*
 * Turns controller-operation messages into notices and shows them in two modeless windows.
 * FindNotice maps a message to its window and text ids, and the Format functions build the text
 * from the ids and the message's parameters. CMessageDlg replaces its text with each notice, while
 * CBadDataBlockDlg gathers rows. Both delete themselves on closing, so they must be created with
 * new, and a pointer to one must not be used after it has closed.
 */
#include "clients/host/shell/notice_dialogs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "clients/common/shell/text_fit.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/ui_text.h"

namespace host {
namespace {

using N = NoticeKind;

// Pairs a window message with its notice; FindNotice searches these rows in order.
struct NoticeRow {
  uint32_t message;
  NoticeKind kind;
};
// The bad-data-block row has text id 0 because its window lists rows instead of showing a notice
// text. A failed rebuild source shares the main text of a failed rebuild and differs by the extra
// sentence.
constexpr NoticeRow kNotices[] = {
    {WM_CC_CANCELLED, {N::kConsistencyCheck, kIdCcCancelled, kNoExtraText}},
    {WM_CC_FAILED, {N::kConsistencyCheck, kIdCcFailed, kNoExtraText}},
    {WM_CC_COMPLETED, {N::kConsistencyCheck, kIdCcCompleted, kNoExtraText}},
    {WM_CC_FAILED_WITH_ERRORS, {N::kConsistencyCheck, kIdCcFailedWithErrors, kIdSeeErrorTable}},
    {WM_REBUILD_FAILED, {N::kRebuild, kIdRebuildFailed, kNoExtraText}},
    {WM_REBUILD_SOURCE_FAILED, {N::kRebuild, kIdRebuildFailed, kIdSourceDriveErrors}},
    {WM_REBUILD_CANCELLED, {N::kRebuild, kIdRebuildCancelled, kNoExtraText}},
    {WM_REBUILD_COMPLETED, {N::kRebuild, kIdRebuildCompleted, kNoExtraText}},
    {WM_BAD_DATA_BLOCKS, {N::kBadDataBlocks, 0, kNoExtraText}},
};

// "<prefix>[Controller-<c>]:\n\n<text> <what>." and the extra text.
std::string Notice(const std::string &server_name, intptr_t lparam, int text_id, const std::string &what,
                   int extra_id) {
  // The controller is lparam's low 16 bits, so an lparam of 0x10002 reads "[Controller-2]". The
  // full stop is added here, so what must come without one.
  std::string text = FormatServerPrefix(server_name) + "[Controller-" + std::to_string(uint32_t(lparam) & 0xFFFF) +
                     "]:\n\n" + LoadHostString(text_id) + " " + what + ".";
  if (extra_id != kNoExtraText) text += "  " + LoadHostString(extra_id);
  return text;
}

constexpr const char *kBadBlockExplanation =
    "Bad data blocks found on the logical drive(s) are listed below. Use OS/Application specific disk analysis "
    "utility to investigate data affected by the bad data blocks. Restoring the affected data will fix the bad "
    "data blocks.";

} // namespace

// The result points into a constant table, so it stays valid and the caller does not free it.
const NoticeKind *FindNotice(uint32_t message) {
  for (const NoticeRow &row : kNotices)
    if (row.message == message) return &row.kind;
  return nullptr;
}

std::string FormatServerPrefix(const std::string &server_name) { return server_name + " "; }

std::string FormatLogicalDriveNotice(const std::string &server_name, intptr_t lparam, uintptr_t wparam, int text_id,
                                     int extra_id) {
  return Notice(server_name, lparam, text_id, "logical drive " + std::to_string(uint32_t(wparam)), extra_id);
}

// The channel is bits 8 to 15 of wparam and the target bits 0 to 7: 0x0203 gives "Channel:2 /
// Target:3". Higher bits are ignored.
std::string FormatDeviceNotice(const std::string &server_name, intptr_t lparam, uintptr_t wparam, int text_id,
                               int extra_id) {
  return Notice(server_name, lparam, text_id,
                "Channel:" + std::to_string((wparam >> 8) & 0xFF) + " / Target:" + std::to_string(wparam & 0xFF),
                extra_id);
}

CMessageDlg::CMessageDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CMessageDlg");
  setWindowTitle("Dialog");
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  auto *icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  text_ = new QLabel(this);
  text_->setObjectName("idc1845");
  text_->setMinimumWidth(320);
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName("idc1");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto *row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(text_, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
}

// The count goes up before the title is set, so a third call titled "Rebuild" shows "Rebuild # 3".
// It belongs to this window: a new one starts again at the plain title.
void CMessageDlg::ShowMessage(const std::string &text, const std::string &title) {
  ++count_;
  text_->setText(QString::fromStdString(text));
  setWindowTitle(count_ == 1 ? QString::fromStdString(title)
                             : QString("%1 # %2").arg(QString::fromStdString(title)).arg(count_));
  show();
  raise();
  activateWindow();
}

std::string CMessageDlg::Text() const { return text_->text().toStdString(); }

void CMessageDlg::done(int result) {
  // OK and Escape both close it for good: the next notice opens a new one.
  QDialog::done(result);
  // The deletion on close is left to the event loop, so the object is still alive for this call
  // after the base class has finished.
  close();
}

CBadDataBlockDlg::CBadDataBlockDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CBadDataBlockDlg");
  setWindowTitle("Bad Data Block Warning");
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  auto *explanation = new QLabel(kBadBlockExplanation, this);
  explanation->setWordWrap(true);
  auto *group = new QGroupBox(" Logical Drive(s) with bad data blocks", this);
  list_ = new QTreeWidget(group);
  list_->setObjectName("idc1909");
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({"Server", "Controller", "Logical Drive"});
  // Column widths are multiples of the font's average character width, so they scale with the
  // dialog's font.
  const int average = fontMetrics().averageCharWidth();
  list_->setColumnWidth(0, 19 * average);
  list_->setColumnWidth(1, 12 * average);
  list_->setColumnWidth(2, 12 * average);
  common::FitColumnsToHeaders(*list_);
  common::ShowAllColumns(*list_);
  auto *group_layout = new QVBoxLayout(group);
  group_layout->addWidget(list_);
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName("idc2");
  connect(ok, &QPushButton::clicked, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(explanation);
  layout->addWidget(group);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // The three columns take 19 + 12 + 12 = 43 characters; one more and 40 pixels leave room around
  // them. With an average width of 7 the minimum is 44 * 7 + 40 = 348 pixels. The height of 0
  // leaves the layout's own height in force.
  resize(sizeHint().expandedTo(QSize(44 * average + 40, 0)));
}

// Reports are not merged, so the same drive reported twice gives two rows.
void CBadDataBlockDlg::AddRow(const std::string &server_name, uintptr_t wparam, intptr_t lparam) {
  auto *row = new QTreeWidgetItem({QString::fromStdString(server_name), QString::number(uint32_t(lparam) & 0xFFFF),
                                   QString::number(int(wparam))});
  // Index 0 puts the newest report on top, and the list takes ownership of the row.
  list_->insertTopLevelItem(0, row);
  show();
  raise();
  activateWindow();
}

// Follows the same course as CMessageDlg: OK, which rejects here, and Escape both end in close().
void CBadDataBlockDlg::done(int result) {
  QDialog::done(result);
  close();
}

} // namespace host
