// CSesFirmwareDlg: "SES F/W download". Lists the SES enclosures behind the
// current controller with the firmware version of their services modules,
// checks an enclosure firmware file (".efi") and, after the typed-YES
// warning, downloads its image to every listed enclosure in turn. A failed
// step stops the download there; only a download that reached every
// enclosure reads the list again.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <string>

#include "clients/san/link/ses_firmware.h"

namespace san {

class CClientApp;

class CSesFirmwareDlg : public QDialog {
public:
  // Discovers the enclosures (with the wait cursor) and fills the list.
  CSesFirmwareDlg(QWidget *parent, CClientApp &app);

  // Browse: the file choice, its check, Apply enabled when it passed.
  void OnBrowse();
  // Apply: the warning, the download of the image read at the check to
  // every enclosure, and the list read again when all of them took it.
  void OnApply();

  QTreeWidget *List() const { return list_; }
  QPushButton *ApplyButton() const { return apply_; }
  const std::string &Message() const { return message_; }

private:
  // DiscoverEnclosures and the list filled from the table (none after a
  // failed discovery).
  void Rediscover();
  void Fill();

  CClientApp &app_;
  SesEnclosures enclosures_;
  QTreeWidget *list_ = nullptr;
  QLabel *path_text_ = nullptr, *message_text_ = nullptr;
  QPushButton *apply_ = nullptr;
  std::string path_, message_;
  SesFileCheck check_;
};

// OnSesDownload (33019): the dialog, modal.
void OnSesDownload(CClientApp &app);
// InstallSesFirmwareDialog: the command's handler on app.
void InstallSesFirmwareDialog(CClientApp &app);

} // namespace san
