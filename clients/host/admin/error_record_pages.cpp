/*
 * Lists error records with the latest on top and moves them between the daemon, a temporary file
 * and files the user picks. A refresh passes each fetched record to the list and to the temporary
 * file; saving writes the stored bytes as one file and the displayed texts as a second; reading
 * replaces the list and moves the reader's position. The derived pages differ just in record kind,
 * control ids and help table. The temporary file has to be set before the first refresh, or the
 * records fetched by it are not kept for saving.
 */
#include "clients/host/admin/error_record_pages.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "clients/common/shell/text_fit.h"
#include "clients/host/files/error_temp_file.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/platform/file_names.h"
#include "clients/platform/replace_file.h"

namespace host {

namespace {

// Control id and help context in turn, ended by a pair of zeros. The ids must match those the
// page's constructor passes below.
constexpr uint32_t kSenseHelp[] = {1864, 0x204A0, 1884, 0x204A1, 1860, 0x204A2, 1862, 0x204A3, 1956, 0x20800, 0, 0};
constexpr uint32_t kBadBlockHelp[] = {1858, 0x20482, 1882, 0x20483, 1853, 0x20484, 1856, 0x20485, 1954, 0x20801, 0, 0};

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  return b;
}

} // namespace

// The page keeps a reference to kind, so the kind must outlive it. Headings and widths are matched
// by index, and each width needs a heading at the same place. The sheet is not made the parent
// here; it is kept for the Close button.
ErrorRecordPage::ErrorRecordPage(const ErrorRecordKind &kind, bool bad_blocks, const Ids &ids, const uint32_t *help,
                                 CClientApp &app, QWidget *sheet)
    : kind_(kind), app_(app), sheet_(sheet), reader_(bad_blocks) {
  list_ = new QTreeWidget(this);
  list_->setObjectName(QString("idc%1").arg(ids.list));
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  QStringList headings;
  for (const char *c : kind.columns) headings << c;
  list_->setHeaderLabels(headings);
  // With an average of 7 pixels, a width of 10 asks for 70 pixels; a 60 pixel heading asks for 60
  // + 21 = 81 and wins.
  const int average = list_->fontMetrics().averageCharWidth();
  // Widths in average character widths, never narrower than the heading.
  for (size_t i = 0; i < kind.widths.size(); ++i)
    list_->setColumnWidth(int(i), std::max(kind.widths[i] * average,
                                           list_->fontMetrics().horizontalAdvance(kind.columns[i]) + 3 * average));
  refresh_ = Button("Refresh", ids.refresh, this);
  save_ = Button("Save File", ids.save, this);
  QPushButton *read = Button("Read File", ids.read, this);
  QPushButton *close = Button("Close", ids.close, this);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(refresh_);
  buttons->addWidget(save_);
  buttons->addWidget(read);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  QObject::connect(refresh_, &QPushButton::clicked, this, [this] { OnRefresh(); });
  QObject::connect(save_, &QPushButton::clicked, this, [this] { OnSaveFile(); });
  QObject::connect(read, &QPushButton::clicked, this, [this] { OnReadFile(); });
  // "Close" closes the whole sheet, through its own close handling.
  QObject::connect(close, &QPushButton::clicked, this, [this] { sheet_->close(); });
  // Stays off until SetTempFile supplies an open file.
  save_->setEnabled(false);
  InstallDialogHelp(this, help);
}

// Only the pointer is kept, so the caller owns the file and must keep it alive while the page may
// refresh or save. A null or unopened file turns saving off.
void ErrorRecordPage::SetTempFile(ErrorTempFile *file) {
  temp_ = file;
  save_->setEnabled(temp_ && temp_->IsOpen());
}

// An empty row from ErrorRow means the record cannot be shown, and the list stays as it is. Since
// each record goes in at index 0, arrivals 1, 2, 3 read 3, 2, 1 from the top.
void ErrorRecordPage::AddRecord(std::span<const uint8_t> record) {
  const std::vector<std::string> row = ErrorRow(kind_, record);
  if (row.empty()) return;
  auto *item = new QTreeWidgetItem;
  for (size_t i = 0; i < row.size(); ++i) item->setText(int(i), QString::fromStdString(row[i]));
  list_->insertTopLevelItem(0, item); // newest first
  // A column grows to its widest text; the list scrolls sideways to it.
  for (size_t i = 0; i < row.size(); ++i) common::FitColumnToText(*list_, int(i), item->text(int(i)));
}

// The temporary file receives the raw bytes in arrival order, while the list receives formatted
// texts in reverse. The button then stays off until OnNewEntries finds something to fetch.
void ErrorRecordPage::OnRefresh() {
  reader_.Refresh(app_.Link(), [this](std::span<const uint8_t> record) {
    AddRecord(record);
    if (temp_) temp_->Append(record);
  });
  refresh_->setEnabled(false);
}

// This only switches the button on; switching it off is left to OnRefresh.
void ErrorRecordPage::OnNewEntries() {
  if (reader_.HasNew(app_.Link())) refresh_->setEnabled(true);
}

void ErrorRecordPage::ShowError(const char *text) { app_.ShowBox(text, plat::BoxIcon::Error); }

// Writes two files, the binary one first. If that fails, the listing is not attempted, so no new
// listing appears without its binary file.
void ErrorRecordPage::OnSaveFile() {
  if (!app_.m_Interaction || !temp_ || !temp_->IsOpen()) return;
  plat::FileChoice choice;
  choice.save = true;
  choice.filter = kind_.filter;
  const std::optional<std::string> chosen = app_.m_Interaction->ChooseFile(choice);
  if (!chosen) return;
  // The extension is settled before either write, because the listing's path is derived from this
  // final path.
  const std::string path = plat::WithDefaultExtension(*chosen, kind_.extension);
  // Each file is written beside the old one and renamed over it once
  // whole, so a failure keeps the old file.
  const std::vector<uint8_t> records = temp_->ReadAll();
  // Zero means the file was replaced. Other values are error codes, and IsCreateError picks
  // between the "could not open" and "could not write" messages.
  if (const int error = plat::ReplaceFileContents(path, ErrorFileBody(kind_, records),
                                                  plat::ExistingFileMode(path, plat::kNewFileMode))) {
    ShowError(plat::IsCreateError(error) ? kCouldNotOpenFile : kCouldNotWriteFile);
    return;
  }
  std::vector<std::vector<std::string>> rows;
  // Rows are taken from the top down, so the listing has the order seen on screen.
  for (int i = 0; i < RowCount(); ++i) rows.push_back(Row(i));
  const std::string server =
      app_.m_GlobalStatus ? app_.m_GlobalStatus->GetServerName(size_t(app_.m_CurrentServer.load())) : "";
  const std::string listing = ErrorListingPath(path);
  // A failure at this point leaves the binary file already replaced; only the listing is reported.
  if (const int error = plat::ReplaceFileContents(listing, ErrorListingText(kind_, server, rows),
                                                  plat::ExistingFileMode(listing, plat::kNewFileMode)))
    ShowError(plat::IsCreateError(error) ? kCouldNotOpenFile : kCouldNotWriteFile);
}

// The file is read completely into records before the list is touched, so an unreadable or
// incompatible file leaves the display and the reader's position unchanged.
void ErrorRecordPage::OnReadFile() {
  if (!app_.m_Interaction) return;
  plat::FileChoice choice;
  choice.filter = kind_.filter;
  const std::optional<std::string> path = app_.m_Interaction->ChooseFile(choice);
  if (!path) return;
  std::vector<std::vector<uint8_t>> records;
  switch (ReadErrorFile(kind_, *path, records)) {
  case ErrorFileRead::kCannotOpen: ShowError(kCouldNotOpenFile); return;
  case ErrorFileRead::kIncompatible: ShowError(kIncompatibleFile); return;
  case ErrorFileRead::kOk: break;
  }
  list_->clear();
  // Each record goes in at the top, so the last one in the file ends as row 0.
  for (const auto &r : records) AddRecord(r);
  // The next refresh asks the server from the number of records read on.
  reader_.next = uint32_t(records.size());
}

int ErrorRecordPage::RowCount() const { return list_->topLevelItemCount(); }

// A row number out of range gives an empty vector, because topLevelItem returns null for it.
// Otherwise there is one text per column, blank cells included.
std::vector<std::string> ErrorRecordPage::Row(int row) const {
  std::vector<std::string> texts;
  const QTreeWidgetItem *item = list_->topLevelItem(row);
  if (!item) return texts;
  for (int c = 0; c < list_->columnCount(); ++c) texts.push_back(item->text(c).toStdString());
  return texts;
}

// The braces follow the order of Ids: list, refresh, save, read, close. False sets the reader up
// for sense records rather than bad blocks.
CRequestSenseDataPage::CRequestSenseDataPage(CClientApp &app, QWidget *sheet)
    : ErrorRecordPage(ReqSenseKind(), false, {1956, 1864, 1884, 1860, 1862}, kSenseHelp, app, sheet) {
  setObjectName("CRequestSenseDataPage");
}

// Same layout as the sense page with its own ids; true switches the reader to bad blocks.
CBadBlockDataPage::CBadBlockDataPage(CClientApp &app, QWidget *sheet)
    : ErrorRecordPage(BadBlockKind(), true, {1954, 1858, 1882, 1853, 1856}, kBadBlockHelp, app, sheet) {
  setObjectName("CBadBlockDataPage");
}

} // namespace host
