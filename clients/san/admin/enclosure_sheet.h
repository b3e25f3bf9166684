// EnclosureSheet: the modal "Enclosure Information" sheet of the current
// controller. It reads the enclosure report and the vital product data
// once, shows Information, Details, Vital Product Data (one edition's
// type-'j' controllers) and Settings (two controller families, or the
// empty page when the partner must make them), and makes an enclosure
// blink with Locate (its Cancel button, re-labelled), repeating the
// locate request every 5 s while the "Locating Enclosure" box is open.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <string>

#include "clients/san/files/enclosure_report.h"
#include "clients/san/files/enclosure_vpd.h"

namespace san {

class CClientApp;

class EnclosureSheet : public QDialog {
public:
  // Reads the report and the table of the application's current
  // controller and builds the pages; first_page: the tab shown first.
  EnclosureSheet(const std::string &caption, QWidget *parent, int first_page, CClientApp &app);
  ~EnclosureSheet() override;

  // SetLocateTarget: Locate enabled only while an SES enclosure is
  // present; armed and index say what the next Locate blinks.
  void SetLocateTarget(bool enable, bool armed, size_t index);
  // Locate: the request (enclosure index, 0, 17); on success the 5 s
  // timer and the "Locating Enclosure" box, the timer stopped when it
  // closes. Failures show "Locate command failed. Cannot locate.".
  void OnLocate();
  // One timer tick: the same request again; a failure stops the timer.
  void OnLocateTick();

  EnclosureReport &Report() { return *report_; }
  const EnclosureVpdTable &VpdTable() const { return *vpd_; }
  CClientApp &App() { return app_; }
  QTabWidget *Tabs() const { return tabs_; }
  QPushButton *LocateButton() const { return locate_; }
  QTimer *LocateTimer() const { return timer_; }
  bool LocateArmed() const { return armed_; }
  size_t ArmedEnclosure() const { return armed_index_; }
  bool SesPresent() const;
  int FirmwareNumber() const { return firmware_; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Activate(int page);
  // 0, or the connection's failure.
  int SendLocate();

  CClientApp &app_;
  std::unique_ptr<EnclosureReport> report_;
  std::unique_ptr<EnclosureVpdTable> vpd_;
  QTabWidget *tabs_ = nullptr;
  QPushButton *locate_ = nullptr;
  QTimer *timer_ = nullptr;
  bool armed_ = false;
  size_t armed_index_ = 0;
  int firmware_ = 0;
};

// OnEnclosureInformation (33014, and the controller window's enclosure
// button): the sheet, modal.
void OnEnclosureInformation(CClientApp &app);
// InstallEnclosureSheet: the command's handler and the window's opener.
void InstallEnclosureSheet(CClientApp &app);

} // namespace san
