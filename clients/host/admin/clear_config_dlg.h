// The "Clear Configuration" dialog (787) for firmware newer than 6.09: on
// the new interface it lists the current controller's disk arrays ("A%d",
// one per configuration group) and deletes the groups of those chosen; on
// the old interface its clearing runs without the dialog and writes an
// empty configuration.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

namespace host {

struct CClientApp;
CClientApp &TheApp();

inline constexpr const char *kClearConfigCaption = "Clear Configuration";

class CClearConfigDlg : public QDialog {
public:
  // The list from the controller view's configuration editor.
  explicit CClearConfigDlg(QWidget *parent, CClientApp &app = TheApp());

  // ClearConfiguration: the warning box (Yes/No, No first; on the new
  // interface it names the global hot spares the chosen groups hold, which
  // go with them), the typed
  // confirmation and the I/O warning, then on the new interface the chosen
  // groups deleted under the controller's lock, on the old one an empty
  // configuration written; then the device scan and the view's reload.
  // 0 done; 1 refused by the user (nothing changed, nothing reloaded);
  // -1 the lock was refused (nothing deleted); else the old interface's
  // write status.
  int ClearConfiguration();
  // OK: ClearConfiguration, then the dialog ends.
  void accept() override;

  // The array numbers of the chosen entries.
  std::vector<int> ChosenArrays() const;

private:
  CClientApp &app_;
  QListWidget *list_ = nullptr;
};

// RunClearConfiguration: the opener of 32997 on firmware newer than 6.09:
// the dialog run modally (show) or only its clearing.
void RunClearConfiguration(CClientApp &app, bool show);

} // namespace host
