// UlmarCtrlOptSheet: the modal "Controller Options" sheet of controllers
// that run the new command interface. It reads the parameter block once
// into an edited holder and a reference copy, shows Basic, Advanced and
// Expert, and Fibre, SCSI Parameters and Speeds by the controller's type
// code, and on Apply (12321) writes the block, the SCSI channel settings
// and resets the controller when a changed option needs it; every Apply
// closes the sheet. Cancel (2) closes it without writing.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <memory>
#include <string>

#include "clients/san/admin/ctrl_opt_pages.h"

namespace san {

class CClientApp;

class UlmarCtrlOptSheet : public QDialog {
public:
  // Reads the block of the application's current controller; the sheet
  // is shown only when ReadResult() is 0 (the connection has shown its box
  // otherwise). first_page: the tab shown first.
  UlmarCtrlOptSheet(const std::string &caption, QWidget *parent, int first_page, CClientApp &app);
  ~UlmarCtrlOptSheet() override;
  int ReadResult() const { return read_result_; }
  // Apply: the write, the channels, the reset, the box; then the sheet closes.
  void OnApplyNow();

  ControllerParamBlock &Edited() { return *edited_; }
  ControllerParamBlock &Reference() { return *reference_; }
  QTabWidget *Tabs() const { return tabs_; }
  QPushButton *ApplyButton() const { return apply_; }
  const OptionContext &Context() const { return context_; }

private:
  CClientApp &app_;
  std::unique_ptr<ControllerParamBlock> edited_, reference_;
  int read_result_ = -1;
  OptionContext context_;
  QTabWidget *tabs_ = nullptr;
  QPushButton *apply_ = nullptr;
  CUlmarCtrlOptScsiParms *scsi_ = nullptr;
};

// OnControllerOptions (32869): the sheet on a new-interface controller,
// else the classic dialog.
void OnControllerOptions(CClientApp &app);
// InstallControllerOptions: the command's handler on app.
void InstallControllerOptions(CClientApp &app);

} // namespace san
