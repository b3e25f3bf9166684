/*
 * Shows the controller's NVRAM log as a list and saves a report on the controller to a file. New
 * entries reach the list through the walker: OnRefresh asks it whether there are any, then has it
 * hand them over one by one, and each goes in as the top row. OnNewEntries only makes the same
 * check and offers "Refresh". Clearing empties the controller's log and the list before it
 * refreshes. The saved report does not use the list's rows but is built from sources gathered from
 * the connection and the controller view.
 */
#include "clients/host/admin/nvram_error_log.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "clients/common/shell/text_fit.h"
#include "clients/host/engine/engine_types.h"
#include "clients/host/files/brand.h"
#include "clients/host/files/controller_log_report.h"
#include "clients/host/link/flash_descriptor.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/view_seams.h"
#include "clients/host/files/error_records.h"
#include "clients/host/files/nvram_log_texts.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/platform/file_names.h"
#include "clients/platform/replace_file.h"

namespace host {

namespace {
// Control ids: the list, "Refresh", "Clear Log", "Save File", "Close".
constexpr int kList = 2017, kRefresh = 2544, kClear = 2545, kSave = 2546, kClose = 2036;
constexpr const char *kReportExtension = "log";
constexpr uint32_t kHelp[] = {2546, 0x20E2E, 2036, 0x20E2A, 2544, 0x20E2B, 2545, 0x20E2C, 2017, 0x20E2D, 0, 0};

// The report's sources from the application: the controller view's
// device table, the connection's logical drives and their arms.
ControllerLogSources LogSourcesOf(CClientApp &app, uint8_t controller) {
  CServerConnection &link = app.Link();
  ControllerLogSources s;
  s.link = &link;
  s.controller = controller;
  s.generated_on = app.FormatCurrentTime() + "\n";
  s.channel_count = link.m_ChannelCount;
  // A connection that has no target count yet, shown by 0, is taken to have 16 targets per
  // channel.
  s.targets_per_channel = link.m_TargetsPerChannel ? link.m_TargetsPerChannel : 16;
  if (ControllerViewApi *view = app.ControllerView())
    if (const ControllerViewTables *tables = view->Workspace().tables;
        tables && tables->limits.channel_count > 0 && tables->limits.targets_per_channel > 0) {
      // The view's limits replace the connection's figures only when both are positive, so the two
      // numbers come from the same source.
      s.channel_count = uint32_t(tables->limits.channel_count);
      s.targets_per_channel = uint32_t(tables->limits.targets_per_channel);
    }
  // A record with a span count of 0 is an unused place and is not counted: span counts of 1, 0 and
  // 2 give two logical drives.
  for (const LogicalDriveRecord &d : link.m_LogicalDrives) s.logical_count += d.span_count ? 1 : 0;
  // This callback and read_descriptor hold the connection by reference, so the sources must not
  // outlive it. OnSaveFile uses them up within one statement.
  s.arms = [&link](int drive) {
    std::vector<std::vector<std::pair<int, int>>> spans;
    if (drive < 0 || size_t(drive) >= link.m_LogicalDrives.size()) return spans;
    const LogicalDriveRecord &d = link.m_LogicalDrives[size_t(drive)];
    // An unused record has no arms, and leaving here also keeps the division below from dividing
    // by zero.
    if (!d.span_count) return spans;
    // Members are stored span after span, members-per-span each.
    const size_t per_span = d.member_count / d.span_count;
    for (size_t sp = 0; sp < d.span_count && sp < d.span_arrays.size(); ++sp) {
      // The span's list is added before its members are looked at, so a span without a matching
      // member keeps its place as an empty list.
      spans.emplace_back();
      for (size_t m = sp * per_span; m < (sp + 1) * per_span && m < d.members.size(); ++m)
        if (d.members[m].array_index == d.span_arrays[sp])
          spans.back().emplace_back(d.members[m].channel, d.members[m].target);
    }
    return spans;
  };
  s.read_descriptor = [&link]() -> std::optional<std::array<uint8_t, kReportDescriptorSize>> {
    FlashDescriptor d;
    // A descriptor that cannot be read is handed on as no value, not as a partly filled array.
    if (ReadFlashDescriptor(link, d) != 0) return std::nullopt;
    return d.bytes;
  };
  s.product_title = GetBrandValues().product_title;
  s.version = GetProductVersionText();
  return s;
}

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  return b;
}
} // namespace

CNVRAMErrorLog::CNVRAMErrorLog(CClientApp &app, QWidget *sheet)
    : app_(app), sheet_(sheet), controller_(app.m_CurrentController.load()) {
  setObjectName("CNVRAMErrorLog");
  list_ = new QTreeWidget(this);
  list_->setObjectName(QString("idc%1").arg(kList));
  list_->setRootIsDecorated(false);
  const char *const headings[] = {"Seq", "Device Address", "Message", "Sense Data", "Time"};
  list_->setHeaderLabels({headings[0], headings[1], headings[2], headings[3], headings[4]});
  const int average = list_->fontMetrics().averageCharWidth();
  const int widths[] = {5, 17, 18, 24, 26};
  // Widths in average character widths, never narrower than the heading.
  for (int i = 0; i < 5; ++i)
    list_->setColumnWidth(
        i, std::max(widths[i] * average, list_->fontMetrics().horizontalAdvance(headings[i]) + 3 * average));
  refresh_ = Button("Refresh", kRefresh, this);
  clear_ = Button("Clear Log", kClear, this);
  QPushButton *save = Button("Save File", kSave, this);
  QPushButton *close = Button("Close", kClose, this);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(refresh_);
  buttons->addWidget(clear_);
  buttons->addWidget(save);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  QObject::connect(refresh_, &QPushButton::clicked, this, [this] { OnRefresh(); });
  QObject::connect(clear_, &QPushButton::clicked, this, [this] { OnClearLog(); });
  QObject::connect(save, &QPushButton::clicked, this, [this] { OnSaveFile(); });
  // Closes the whole sheet that holds this page, not the page alone.
  QObject::connect(close, &QPushButton::clicked, this, [this] { sheet_->close(); });
  InstallDialogHelp(this, kHelp);
}

void CNVRAMErrorLog::OnRefresh() {
  const bool fresh = walker_.CheckNew(app_.Link());
  if (fresh) {
    // The callback runs once for each entry. Inserting at row 0 puts the entry handed over last at
    // the top and pushes earlier rows down.
    walker_.ReadNew(app_.Link(), [this](const NvramLogEntry &e) {
      const std::vector<std::string> row = NvramRow(e);
      auto *item = new QTreeWidgetItem;
      for (size_t i = 0; i < row.size(); ++i) item->setText(int(i), QString::fromStdString(row[i]));
      list_->insertTopLevelItem(0, item);
      // A column grows to its widest text; the list scrolls sideways to it.
      for (size_t i = 0; i < row.size(); ++i) common::FitColumnToText(*list_, int(i), item->text(int(i)));
    });
    // "Refresh" goes off only after a read; when nothing was new, its state is left alone.
    refresh_->setEnabled(false);
  }
  clear_->setEnabled(fresh);
}

void CNVRAMErrorLog::OnNewEntries() {
  // Only ever switches the button on. The entries are not read here but wait for OnRefresh.
  if (walker_.CheckNew(app_.Link())) refresh_->setEnabled(true);
}

void CNVRAMErrorLog::OnClearLog() {
  // The controller's log is cleared first, so that the refresh at the end looks at the log after
  // clearing. The list must be emptied here because OnRefresh adds rows and never removes any.
  app_.Link().NvramEventOpClear();
  list_->clear();
  OnRefresh();
}

void CNVRAMErrorLog::OnSaveFile() {
  if (!app_.m_Interaction) return;
  plat::FileChoice choice;
  choice.save = true;
  choice.filter = "Log Files (*.log)|*.log|All Files (*.*)|*.*||";
  const std::optional<std::string> chosen = app_.m_Interaction->ChooseFile(choice);
  // The user left the file dialog without a choice, so nothing is gathered or written.
  if (!chosen) return;
  const std::string path = plat::WithDefaultExtension(*chosen, kReportExtension);
  // The report is finished in memory before the file is touched, so reading from the controller
  // does not happen with a half-written file.
  const std::string text = ControllerLogReport(LogSourcesOf(app_, controller_));
  // Zero means success and shows nothing; otherwise the error decides between the message for a
  // file that could not be opened and one that could not be written.
  if (const int error = plat::ReplaceFileContents(path, text, plat::ExistingFileMode(path, plat::kNewFileMode)))
    app_.ShowBox(plat::IsCreateError(error) ? kCouldNotOpenFile : kCouldNotWriteFile, plat::BoxIcon::Error);
}

int CNVRAMErrorLog::RowCount() const { return list_->topLevelItemCount(); }

std::vector<std::string> CNVRAMErrorLog::Row(int row) const {
  std::vector<std::string> texts;
  // Qt gives null for a row outside the list, and the result is then empty.
  if (const QTreeWidgetItem *item = list_->topLevelItem(row))
    for (int c = 0; c < list_->columnCount(); ++c) texts.push_back(item->text(c).toStdString());
  return texts;
}

} // namespace host
