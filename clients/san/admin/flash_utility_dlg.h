// CFlashUtilityDlg: the modal "Flash Utility" that takes a controller
// firmware image (".ima"), checks it against the current controller's type
// before Apply is offered, and on Apply (after the typed WARNING) sends it
// in 4096-byte pieces, has it flashed and resets the controller.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

namespace san {

class CClientApp;

class CFlashUtilityDlg : public QDialog {
public:
  explicit CFlashUtilityDlg(QWidget *parent);
  // CheckImageFile: 1 when the file suits the current controller, else 0;
  // the message text (control 601) tells which. The bytes checked are
  // kept: Apply flashes them, whatever the file holds by then.
  int CheckImageFile(const std::string &path);
  void OnBrowse();
  void OnApply();

  const std::string &Message() const { return message_; }
  int Result() const { return result_; }

private:
  CClientApp &app_;
  std::string path_, message_;
  std::vector<uint8_t> image_; // the last image that passed the check
  int result_ = 0;
  QLineEdit *path_edit_ = nullptr;
  QLabel *message_label_ = nullptr;
  QPushButton *apply_ = nullptr;
};

// OnFlashUtility (33010): "Stop all I/O ..." then, on OK, the dialog.
void OnFlashUtility(CClientApp &app);
void InstallFlashUtility(CClientApp &app);

} // namespace san
