/*
 * Hosts the error record pages in a modeless window and owns the temporary files they write to.
 * The constructor adds the pages, attaches the files and only then fetches the first page's
 * records; after that, each change of tab refreshes the page shown. New-entry messages merely tell
 * the matching page. Closing removes the files, clears the application's pointer and lets Qt
 * delete the window.
 */
#include "clients/host/admin/error_table_sheet.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "clients/host/admin/error_record_pages.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/admin/nvram_error_log.h"
#include "clients/host/shell/client_app.h"

namespace host {

namespace {
constexpr uint32_t kBadBlockMessage = 0x411, kSenseMessage = 0x413, kNvramMessage = 0x415;
constexpr uint32_t kCapabilityNvramLog = 1u << 0;
} // namespace

CErrorTableSheet::CErrorTableSheet(QWidget *parent, CClientApp &app) : QDialog(parent), app_(app) {
  setObjectName("CErrorTableSheet");
  setWindowTitle("Error Table");
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  const CServerConnection &link = app.Link();
  new_interface_ = link.m_NewInterface != 0;
  tabs_ = new QTabWidget(this);
  sense_ = new CRequestSenseDataPage(app, this);
  tabs_->addTab(sense_, "Request Sense Data");
  // The second tab depends on the interface: bad blocks with the old one, the NVRAM log with the
  // new one if its capability bit is set. With the bit clear, the sense page stands alone and both
  // other pointers stay null.
  if (!new_interface_) {
    bad_blocks_ = new CBadBlockDataPage(app, this);
    tabs_->addTab(bad_blocks_, "Bad Block Table");
  } else if (link.m_CapabilityFlags & kCapabilityNvramLog) {
    nvram_ = new CNVRAMErrorLog(app, this);
    tabs_->addTab(nvram_, "NVRAM Error Log");
  }
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  resize(760, 420);
  // Must come before the first PageShown, whose refresh appends to these files.
  CreateTempFiles();
  QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { PageShown(index); });
  // Page 0 became current while the tabs were added, before the signal was connected, so it is
  // refreshed by hand.
  PageShown(0);
}

CErrorTableSheet::~CErrorTableSheet() = default;

// The |= form attempts each file even after a failure, and one box covers both. A page is given
// its file either way; SetTempFile checks whether it is open.
void CErrorTableSheet::CreateTempFiles() {
  const std::string folder = app_.m_Start.data_folder.empty() ? "." : app_.m_Start.data_folder;
  bool failed = false;
  if (!new_interface_) {
    failed |= !bad_block_file_.Create(folder + "/" + kBadBlockTempName);
    bad_blocks_->SetTempFile(&bad_block_file_);
  }
  failed |= !sense_file_.Create(folder + "/" + kReqSenseTempName);
  sense_->SetTempFile(&sense_file_);
  // Without its file a page still lists records; it has nothing to save.
  if (failed) app_.ShowBox(kTempFileMissing, plat::BoxIcon::Error);
}

void CErrorTableSheet::PageShown(int index) {
  QWidget *page = tabs_->widget(index);
  if (auto *records = dynamic_cast<ErrorRecordPage *>(page)) records->OnRefresh();
  else if (nvram_ && page == nvram_) nvram_->OnRefresh();
}

void CErrorTableSheet::OnNewEntries(uint32_t message) {
  if (message == kSenseMessage) sense_->OnNewEntries();
  else if (message == kBadBlockMessage && bad_blocks_) bad_blocks_->OnNewEntries();
  else if (message == kNvramMessage && nvram_) nvram_->OnNewEntries();
}

// The flag makes the cleanup run once even if further close events arrive. The application's
// pointer is cleared only if it still names this sheet, so another sheet's pointer survives.
void CErrorTableSheet::closeEvent(QCloseEvent *event) {
  if (!closed_) {
    closed_ = true;
    if (app_.m_ErrorTableSheet.data() == this) app_.m_ErrorTableSheet = nullptr;
    sense_file_.Remove();
    bad_block_file_.Remove();
  }
  QDialog::closeEvent(event);
}

// The sheet deletes itself on closing, so the returned pointer must not be used after that.
QWidget *OpenErrorTableSheet(CClientApp &app, QWidget *frame) {
  auto *sheet = new CErrorTableSheet(frame, app);
  sheet->show();
  return sheet;
}

void ErrorTableNewEntries(QWidget *sheet, uint32_t message) {
  if (auto *table = dynamic_cast<CErrorTableSheet *>(sheet)) table->OnNewEntries(message);
}

void CloseErrorTable(QWidget *sheet) {
  if (auto *table = dynamic_cast<CErrorTableSheet *>(sheet)) table->CloseSheet();
}

} // namespace host
