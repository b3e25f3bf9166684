// "Start RAID Config Assistant ..." (dialog 723): the offer of the
// configuration wizard for a controller with free drives, with the choice
// not to be asked again (kept as SMARTCONFIGENABLED in COMM_SECTION).
#pragma once

#include <QDialog>

class QCheckBox;

namespace host {

struct CClientApp;
CClientApp &TheApp();

inline constexpr const char *kStartAssistantCaption = "Start RAID Config Assistant ...";
// The label keeps the template's leading blanks.
inline constexpr const char *kDontAskAgain = "              Don't ask me this question any more";

// ForgoStartAssistant: the application's ask flag becomes 0 and is saved
// to the settings file; a failed write is told ("Current setting can't be
// saved to Profile for error #%d (%s)") and the flag stays 0 for this run.
// 0 or the write's errno.
int ForgoStartAssistant(CClientApp &app);

class CStartConfigAssistantDlg : public QDialog {
public:
  explicit CStartConfigAssistantDlg(QWidget *parent, CClientApp &app = TheApp());
  // Yes: the choice kept, then the wizard command posted to the frame.
  void accept() override;
  // No: the choice kept.
  void reject() override;

private:
  void KeepChoice();
  CClientApp &app_;
  QCheckBox *dont_ask_ = nullptr;
};

// RunStartAssistantOffer: the dialog over the main frame, modal through
// the application's interaction.
void RunStartAssistantOffer(CClientApp &app);

} // namespace host
