/*
 * Two dialogs for performance data: one picks a file and a capture type for recording, the other
 * picks a source to display. Both let the user browse for a file, and both override accept() to
 * check the choice before the dialog closes. In the capture dialog, confirmed_ links browsing to
 * that check, so a name picked there is not questioned again. In the display dialog, browsing
 * changes just the combo box, and accept() copies its list and selection into sources_ and
 * selected_.
 */
#include "clients/host/statistics/data_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/settings_controls.h"
#include "clients/host/statistics/history_sources.h"
#include "clients/host/statistics/statistics_help.h"

namespace host {

namespace {

QDialogButtonBox *OkCancel(QDialog *dialog, QPushButton **ok) {
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  *ok = NamedControl(buttons->button(QDialogButtonBox::Ok), 1);
  NamedControl(buttons->button(QDialogButtonBox::Cancel), 2);
  // QDialog::accept is virtual, so the OK button reaches the overriding accept() of each dialog
  // with its checks.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

plat::FileChoice HistoryChoice(bool save, const std::string &initial) {
  plat::FileChoice choice;
  choice.save = save;
  choice.filter = kHistoryFilter;
  choice.initial_path = initial;
  return choice;
}

} // namespace

CCaptureDataDlg::CCaptureDataDlg(CClientApp &app, const std::string &fileName, int captureType, bool haveBuffer,
                                 QWidget *parent)
    : QDialog(parent), app_(app) {
  setObjectName("CCaptureDataDlg");
  setWindowTitle("Capture Data");
  InstallSettingsHelp(this, app, kCaptureDataHelp);
  name_ = NamedControl(new QLineEdit(QString::fromStdString(fileName)), 695);
  auto *browse = NamedControl(new QPushButton("Browse..."), 599);
  auto *group = new QGroupBox("Capture Type");
  auto *group_layout = new QVBoxLayout(group);
  save_buffer_ = NamedControl(new QRadioButton("Save Buffer"), 699);
  start_capture_ = NamedControl(new QRadioButton("Start Capture"), 701);
  group_layout->addWidget(save_buffer_);
  group_layout->addWidget(start_capture_);
  auto *radios = new QButtonGroup(this);
  radios->addButton(save_buffer_);
  radios->addButton(start_capture_);
  // Without a buffer there is nothing to save, so the choice is disabled and Start Capture is
  // checked even when captureType is 0.
  save_buffer_->setEnabled(haveBuffer);
  (haveBuffer && captureType == 0 ? save_buffer_ : start_capture_)->setChecked(true);

  auto *layout = new QGridLayout(this);
  layout->addWidget(new QLabel("File Name: "), 0, 0);
  layout->addWidget(name_, 0, 1);
  layout->addWidget(browse, 0, 2);
  layout->addWidget(group, 1, 0, 1, 3);
  layout->addWidget(OkCancel(this, &ok_), 2, 0, 1, 3);
  connect(name_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  // The first file name was set before textChanged was connected, so the button's state needs this
  // one call. It has to follow OkCancel, which fills in ok_.
  UpdateOk();
}

std::string CCaptureDataDlg::FileName() const { return name_->text().toStdString(); }
int CCaptureDataDlg::CaptureType() const { return save_buffer_->isChecked() ? 0 : 1; }
void CCaptureDataDlg::UpdateOk() { ok_->setEnabled(!name_->text().isEmpty()); }

void CCaptureDataDlg::OnBrowse() {
  if (auto path = app_.m_Interaction->ChooseFile(HistoryChoice(true, FileName()))) {
    name_->setText(QString::fromStdString(*path));
    // Stored in the form CaptureFileName gives, because accept() compares names in that form. If
    // the user edits the name afterwards, the two differ and the question comes back.
    confirmed_ = CaptureFileName(*path);
  }
  UpdateOk();
}

void CCaptureDataDlg::accept() {
  const std::string target = CaptureFileName(FileName());
  struct stat st {};
  // Asks only about an existing file with content; an empty one is taken over without a question.
  if (target != confirmed_ && ::stat(target.c_str(), &st) == 0 && st.st_size > 0) {
    plat::BoxRequest box;
    box.text = target + " already exists.\nDo you want to replace it?";
    box.caption = windowTitle().toStdString();
    box.buttons = plat::BoxButtons::YesNo;
    box.icon = plat::BoxIcon::Warning;
    box.default_button = 1;
    // Without an interaction object nobody can answer, which counts as a no: the dialog stays open
    // and the file is not accepted.
    if (!app_.m_Interaction || app_.m_Interaction->ShowBox(box) != plat::IDYES) return;
  }
  QDialog::accept();
}

CDisplayDataDlg::CDisplayDataDlg(CClientApp &app, const std::vector<std::string> &sources, int selected,
                                 QWidget *parent)
    : QDialog(parent), app_(app), sources_(sources), selected_(selected) {
  setObjectName("CDisplayDataDlg");
  setWindowTitle("Display Data");
  InstallSettingsHelp(this, app, kDisplayDataHelp);
  combo_ = NamedControl(new QComboBox, 706);
  for (const std::string &s : sources_) combo_->addItem(QString::fromStdString(s));
  combo_->setCurrentIndex(selected_);
  auto *browse = NamedControl(new QPushButton("Browse..."), 599);
  QPushButton *ok = nullptr;
  auto *layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Data Source:"), 0, 0);
  layout->addWidget(combo_, 0, 1);
  layout->addWidget(browse, 0, 2);
  layout->addWidget(OkCancel(this, &ok), 1, 0, 1, 3);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

void CDisplayDataDlg::OnBrowse() {
  const std::optional<std::string> path = app_.m_Interaction->ChooseFile(HistoryChoice(false, ""));
  if (!path) return;
  std::vector<std::string> entries;
  // Starts from the combo box rather than sources_, so files added by earlier browsing in this
  // dialog are kept in the list.
  for (int i = 0; i < combo_->count(); ++i) entries.push_back(combo_->itemText(i).toStdString());
  // The entry equal to the path, or the path as the newest of three files.
  const size_t at = AddDataSource(entries, *path);
  combo_->clear();
  for (const std::string &s : entries) combo_->addItem(QString::fromStdString(s));
  // The index counts in the refilled list, so it can be set only after the entries are back.
  combo_->setCurrentIndex(int(at));
}

void CDisplayDataDlg::accept() {
  // With no current entry the index is -1, and selected_ keeps its earlier value for the checks
  // below.
  if (combo_->currentIndex() >= 0) selected_ = combo_->currentIndex();
  sources_.clear();
  for (int i = 0; i < combo_->count(); ++i) sources_.push_back(combo_->itemText(i).toStdString());
  // The first entry is accepted without a look for a history header; later entries are treated as
  // file names and must hold one.
  if (selected_ == 0) {
    QDialog::accept();
    return;
  }
  // The range test runs first and protects the lookup. A negative selected_ becomes a huge size_t
  // and is refused as well. After the message the dialog stays open for another choice.
  if (size_t(selected_) >= sources_.size() || !HoldsHistoryHeader(sources_[size_t(selected_)])) {
    app_.ShowBox(kNoPerformanceDataText, plat::BoxIcon::Error);
    return;
  }
  QDialog::accept();
}

} // namespace host
