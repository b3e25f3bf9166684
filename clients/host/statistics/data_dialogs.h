// The Settings page's two file dialogs: "Capture Data" (dialog 706) names
// the history file a capture goes to and whether the buffer is saved or a
// capture started; "Display Data" (dialog 707) chooses the data source,
// the current server (entry 0) or a saved history that holds performance
// data. File choices go through the application's interaction.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace host {

struct CClientApp;

class CCaptureDataDlg : public QDialog {
public:
  // haveBuffer: the trace runs, so "Save Buffer" can be chosen; without it
  // the capture type is "Start Capture" (1).
  CCaptureDataDlg(CClientApp &app, const std::string &fileName, int captureType, bool haveBuffer, QWidget *parent);

  std::string FileName() const;
  int CaptureType() const; // 0 "Save Buffer", 1 "Start Capture"
  void OnBrowse();
  // OK: a capture replaces its file, so a typed name of an existing
  // non-empty file is asked about first, as Browse's save choice does;
  // No keeps the dialog open.
  void accept() override;

private:
  void UpdateOk();
  CClientApp &app_;
  QLineEdit *name_;
  QRadioButton *save_buffer_, *start_capture_;
  QPushButton *ok_;
  std::string confirmed_; // the capture file Browse's choice confirmed
};

class CDisplayDataDlg : public QDialog {
public:
  CDisplayDataDlg(CClientApp &app, const std::vector<std::string> &sources, int selected, QWidget *parent);

  // After OK: the sources as the combo holds them and the chosen index.
  const std::vector<std::string> &Sources() const { return sources_; }
  int Selected() const { return selected_; }
  void OnBrowse();
  // OK: entry 0 is taken as it is; a file only when it holds a trace
  // header with "Vexil Performance Data" in its first page, else the box
  // and the dialog stays.
  void accept() override;

private:
  CClientApp &app_;
  QComboBox *combo_;
  std::vector<std::string> sources_;
  int selected_ = 0;
};

} // namespace host
