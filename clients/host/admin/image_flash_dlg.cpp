/*
 * Shows the images in a controller's flash, lets the user pick an image file and writes that file
 * to the flash. The constructor builds the controls, reads the type code and version an image is
 * judged by, and fills the list. Browse reads the file, checks its header and keeps path, header
 * and bytes together in one object shared by the whole process; Start Flash works from that object
 * and not from the path box. Reading the list and flashing each take one of two routes, chosen by
 * the link's m_NewInterface.
 */
#include "clients/host/admin/image_flash_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "clients/host/engine/config_commit.h"
#include "clients/host/files/brand.h"
#include "clients/host/files/image_flash.h"
#include "clients/host/files/image_flash_old.h"
#include "clients/host/link/flash_descriptor.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/main_frame.h"
#include "clients/platform/bounded_read.h"
#include "clients/platform/clock.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace {
constexpr int kList = 223, kPath = 589, kDescription = 801, kHidden = 601, kBrowse = 588, kStart = 617;
// Control id and help id in turn, closed by two zeros.
constexpr uint32_t kHelp[] = {617, 0x206D0, 588, 0x206D1, 1,   0x206D2, 2,   0x206D3,
                              589, 0x206D4, 601, 0x206D5, 223, 0x206D6, 801, 0x206D7, 0, 0};
constexpr uint8_t kOldFlashOpcode = 0x2B;
constexpr const char *kConfirmWord = "Yes";

// The month counts from 0 and the day from 1, so month 0, day 5, year 2003 gives "01-05-2003".
QString Date(uint8_t month, uint8_t day, uint16_t year) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%d", int(month) + 1, int(day), int(year));
  return text;
}

// The sizes are compared first because std::equal reads as many characters of other as a has.
// "YES" matches "Yes", while "Yes " with a trailing blank does not.
bool SameIgnoringCase(const std::string &a, const char *b) {
  const std::string other = b;
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}
} // namespace

// Made at the first call and kept until the process ends, so a selection outlives the dialog that
// made it.
SelectedImageFile &TheSelectedImageFile() {
  static SelectedImageFile selected;
  return selected;
}

CImageFlashDlg::CImageFlashDlg(QWidget *parent, CClientApp &app, int multi_image, int layout_256k, int third)
    : QDialog(parent), app_(app), options_{multi_image, layout_256k, third} {
  setObjectName("CImageFlashDlg");
  setWindowTitle("Flash Utility");
  list_ = new QTreeWidget(this);
  list_->setObjectName(QString("idc%1").arg(kList));
  list_->setRootIsDecorated(false);
  const char *const columns[] = {"Record Type", "Version", "Turn No.", "Build Date", "Flash Date", "Image Size",
                                 "Encoding Format", "Vendor ID"};
  const int widths[] = {11, 10, 10, 20, 20, 10, 15, 12};
  QStringList headings;
  for (const char *c : columns) headings << c;
  list_->setHeaderLabels(headings);
  const int average = list_->fontMetrics().averageCharWidth();
  // The widths count average characters, but no column is narrower than its heading plus three
  // characters. With an average of 7 pixels, "Version" gets at least 70.
  for (int i = 0; i < 8; ++i)
    list_->setColumnWidth(i, std::max(widths[i] * average, list_->fontMetrics().horizontalAdvance(columns[i]) + 3 * average));
  path_ = new QLineEdit(this);
  path_->setObjectName(QString("idc%1").arg(kPath));
  // Start Flash flashes the file Browse read and checked: a path typed
  // afterwards names another file, which is not checked.
  QObject::connect(path_, &QLineEdit::textEdited, this, [this] { start_->setEnabled(false); });
  hidden_ = new QLineEdit(this);
  hidden_->setObjectName(QString("idc%1").arg(kHidden));
  hidden_->hide();
  description_ = new QLabel(" ", this);
  description_->setObjectName(QString("idc%1").arg(kDescription));
  description_->setMinimumHeight(4 * description_->fontMetrics().height());
  description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto *browse = new QPushButton("Browse...", this);
  browse->setObjectName(QString("idc%1").arg(kBrowse));
  start_ = new QPushButton("Start Flash...", this);
  start_->setObjectName(QString("idc%1").arg(kStart));
  auto *close = new QPushButton("Close", this);
  close->setObjectName("idc2");
  auto *file_row = new QHBoxLayout;
  file_row->addWidget(new QLabel("Image file:", this));
  file_row->addWidget(path_, 1);
  file_row->addWidget(browse);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(start_);
  buttons->addWidget(close);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Images in the controller's flash:", this));
  layout->addWidget(list_, 1);
  layout->addLayout(file_row);
  layout->addWidget(description_);
  layout->addWidget(hidden_);
  layout->addLayout(buttons);
  QObject::connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  QObject::connect(start_, &QPushButton::clicked, this, [this] { OnStartFlash(); });
  QObject::connect(close, &QPushButton::clicked, this, &QDialog::reject);
  InstallDialogHelp(this, kHelp);
  resize(820, 420);

  // What the image must fit: the controller's type code and packed version.
  CServerConnection &link = app.Link();
  // Without the new interface, or when the query fails, the type code stays kOldInterfaceTypeCode
  // and the version stays 0.
  if (link.m_NewInterface && link.GetControllerInfo() == 0) {
    const uint8_t *d = &link.m_Buffer[proto::kNcmdData];
    controller_type_code_ = d[7];
    // Packs two decimal digits into four bits each: 34 becomes 0x34. Hundreds are dropped, so 123
    // becomes 0x23.
    auto bcd = [](unsigned v) { return uint32_t((v / 10 % 10) * 16 + v % 10); };
    // Byte 67 goes before byte 66: with 2, 34, 5 and 1 in bytes 64 to 67 the result is 0x02340105.
    // OnStartFlash holds it against ImagePackedVersion's value, so the order matters.
    controller_version_ = bcd(d[64]) << 24 | bcd(d[65]) << 16 | bcd(d[67]) << 8 | bcd(d[66]);
  }
  // Comes last because it writes to the list, the path box, the description and the Start button,
  // which must exist by then.
  LoadDescriptorList();
}

// Without an interaction object a question counts as answered No, so nothing is flashed unasked.
int CImageFlashDlg::Ask(const std::string &text, bool question) {
  if (!app_.m_Interaction) return plat::IDNO;
  plat::BoxRequest box;
  box.text = text;
  box.caption = GetBrandValues().product_title;
  box.buttons = question ? plat::BoxButtons::YesNo : plat::BoxButtons::Ok;
  box.icon = question ? plat::BoxIcon::Question : plat::BoxIcon::Error;
  box.default_button = question ? 1 : 0;
  return app_.m_Interaction->ShowBox(box);
}

// Runs when the dialog is built and again after a flash if the user wants another. On the new
// interface a failed read shows a box and returns before anything is cleared; on the old one a
// failed command leaves the list empty.
void CImageFlashDlg::LoadDescriptorList() {
  CServerConnection &link = app_.Link();
  FlashDescriptor d;
  bool read = false;
  if (link.m_NewInterface) {
    if (ReadFlashDescriptor(link, d) != 0) {
      Ask(kNoDescriptor, false);
      return;
    }
    read = true;
  } else {
    // The bytes not set here are zero. Both routes fill the same descriptor type, so the loop
    // below serves either.
    std::array<uint8_t, 16> record{kOldFlashOpcode, 1, 2};
    record[8] = 1; // data goes with the command
    read = app_.SendCurrentControllerIoctl(record, d.bytes) == 0;
  }
  list_->clear();
  if (read)
    for (size_t i = 0; i < d.EntriesRead(); ++i) {
      const FlashDescriptorEntry e = d.Entry(i);
      // An entry of size 0 ends the table, even if more entries were read.
      if (e.size == 0) break;
      auto *item = new QTreeWidgetItem;
      char version[16];
      // The minor number gets two digits, so 2 and 5 show as 2.05.
      std::snprintf(version, sizeof version, "%d.%02d", int(e.major), int(e.minor));
      item->setText(0, FlashRecordTypeName(e.record_type));
      item->setText(1, version);
      item->setText(2, QString::number(e.turn));
      item->setText(3, Date(e.build_month, e.build_day, e.build_year));
      item->setText(4, Date(e.flash_month, e.flash_day, e.flash_year));
      item->setText(5, QString::number(e.size));
      item->setText(6, FlashEncodingName(e.encoding));
      item->setText(7, QString::number(e.vendor));
      list_->addTopLevelItem(item);
    }
  // The former choice is dropped from the controls, so the user has to browse again before another
  // flash.
  start_->setEnabled(false);
  description_->setText(" ");
  path_->setText("");
}

// Start goes off first, so a cancelled choice, an unreadable file or an unknown format leaves it
// off; an accepted file turns it on again.
void CImageFlashDlg::OnBrowse() {
  start_->setEnabled(false);
  if (!app_.m_Interaction) return;
  plat::FileChoice choice;
  choice.title = "Open image file";
  choice.filter = "Controller firmware image files (*.img) |*.img|All Files (*.*)|*.*||";
  const std::optional<std::string> path = app_.m_Interaction->ChooseFile(choice);
  if (!path) return;
  // setText does not emit textEdited, so filling the box here does not run the handler that turns
  // Start off.
  path_->setText(QString::fromStdString(*path));
  // Read once: the bytes checked here are the bytes Start Flash sends.
  ImgFirmwareHeader header;
  std::vector<uint8_t> file;
  if (const int error = LoadImageFile(*path, file); error != 0) {
    // A file that cannot be read says why: it has no format to judge.
    Ask(plat::CannotOpenFileText(*path, error), false);
  } else if (ReadImageHeader(file, 0, header, controller_type_code_) > 0) {
    // Path, header and bytes are replaced together, so the header judged later belongs to the
    // bytes sent. file is moved from and must not be used afterwards.
    TheSelectedImageFile() = {*path, header, std::move(file)};
    description_->setText(QString::fromStdString(DescribeImageHeader(header)));
    start_->setEnabled(true);
  } else {
    Ask(kUnknownFileFormat, false);
  }
}

void CImageFlashDlg::OnStartFlash() {
  SelectedImageFile &selected = TheSelectedImageFile();
  if (selected.bytes.empty()) return; // nothing read and checked
  // The version rule applies to images of type kImageFirmware; other types go straight on to the
  // question.
  if (selected.header.Type() == kImageFirmware &&
      !IsFirmwareVersionAllowed(ImagePackedVersion(selected.header), controller_version_)) {
    Ask(kImageMismatch, false);
    return;
  }
  // Two consents are needed, Yes to the question and then the typed word; without m_CommitPrompts
  // no flash is started.
  if (Ask(kFlashQuestion, true) != plat::IDYES) return;
  std::string word;
  if (!app_.m_CommitPrompts || !app_.m_CommitPrompts->RunWarning(1, word) || !SameIgnoringCase(word, kConfirmWord))
    return;
  // Declared outside the block because the block's end removes the wait cursor before a result box
  // is shown.
  int result = 0;
  {
    // The bytes Browse read and checked, whatever the file holds by now.
    plat::ScopedWaitCursor wait(app_.m_Interaction);
    CServerConnection &link = app_.Link();
    plat::Clock &clock = app_.m_Clock ? *app_.m_Clock : plat::DefaultClock();
    result = link.m_NewInterface ? FlashImageFileNew(link, app_.m_CurrentController, selected.bytes, clock)
                                 : FlashImageFileOld(link, app_.m_CurrentController, selected.bytes, clock);
  }
  // Set only when a flash was tried; a refusal further up keeps the earlier value.
  last_result_ = result;
  if (result != 0) {
    char code[16];
    // The cast to uint32_t holds the text to eight digits: -1 prints as ffffffff even where long
    // has 64 bits, and fits the buffer.
    std::snprintf(code, sizeof code, "%lx", (unsigned long)(uint32_t)result);
    const std::string text = std::string(kFlashFailedText) + code;
    Ask(text.c_str(), false);
    return;
  }
  if (Ask(kFlashDoneQuestion, true) == plat::IDYES) LoadDescriptorList();
  else accept();
}

// The constructor already talks to the controller, so the list is read, or the read error shown,
// before the dialog runs.
void RunFlashUtility(CClientApp &app, int multi_image, int layout_256k, int third) {
  CImageFlashDlg dialog(app.MainFrame(), app, multi_image, layout_256k, third);
  if (app.m_Interaction) app.m_Interaction->RunDialog(dialog);
  else dialog.exec();
}

} // namespace host
