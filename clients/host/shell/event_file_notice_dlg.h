// The notice shown before the event definitions file is read (dialog 792):
// the file's path and a "Don't display this dialog again." box whose choice
// reaches the settings as KEFREMINDERENABLED at the next save.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;

namespace host {

class CEventFileNoticeDlg : public QDialog {
  Q_OBJECT
public:
  // reminder_enabled is the application's flag; OK with the box checked
  // clears it, any other close leaves it.
  CEventFileNoticeDlg(QWidget *parent, const std::string &file_path, int &reminder_enabled);

  void accept() override;

private:
  int &reminder_enabled_;
  QCheckBox *dont_show_again_;
};

// ShowEventFileNotice: runs the dialog modally over no parent.
void ShowEventFileNotice(const std::string &file_path, int &reminder_enabled);

} // namespace host
