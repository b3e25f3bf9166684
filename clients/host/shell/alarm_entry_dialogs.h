// The Alarm Setup page's entry dialogs, one per kind (pager, fax, e-mail,
// launched program), each with a Test button that sends a test alert with
// the values on screen, and their two helpers: the pager's "Advanced"
// message framing and the Test dialog that asks for the test text.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "clients/host/files/alert_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace host {

struct CClientApp;

// The entries a new one starts from. The e-mail subject is the brand's
// alert prefix.
CPagerRecipient NewPagerRecipient();
CFaxRecipient NewFaxRecipient();
CEmailRecipient NewEmailRecipient();
CLaunchAppEntry NewLaunchAppEntry();

// The fax software names of the "Software:" list; "" past the three.
const char *FaxSoftwareName(int software);

// The base of the entry dialogs: help, the "Enabled" box, the "Test"
// button, which is enabled while the key field is not empty, and the
// refusal of a test of an empty or disabled entry.
class CAlarmEntryDlg : public QDialog {
public:
  CAlarmEntryDlg(CClientApp &app, const char *name, const char *title, const uint32_t *help_pairs, QWidget *parent);

protected:
  // Lays out the kind's rows above "Enabled" and "Test".
  void Finish(QLayout *fields);
  // The key field's text now.
  virtual QString KeyText() const = 0;
  virtual void Test() = 0;
  void UpdateTestButton();
  // True when a test may run; else "Disabled or Invalid. Modify data and
  // Retry." was shown.
  bool MayTest();
  // Runs the Test dialog for kind; the text entered, or none on Cancel.
  std::optional<std::string> AskTestText(AlertKind kind);
  void ShowError(const std::string &text);
  // Runs a dialog through the application's interaction.
  int Run(QDialog &dialog);

  CClientApp &app_;
  QCheckBox *enabled_;
  QPushButton *test_;
};

class CPagerRecipientDlg : public CAlarmEntryDlg {
public:
  CPagerRecipientDlg(CClientApp &app, const CPagerRecipient &entry, QWidget *parent = nullptr);
  // The entry as the controls hold it (no area code: it is never stored).
  CPagerRecipient Entry() const;

protected:
  QString KeyText() const override;
  // Asks the text; sends one page while the port is open, under the serial
  // line's lock (a port that does not open shows nothing).
  void Test() override;

private:
  void Advanced();
  CPagerRecipient message_; // the message prefix, suffix and delay
  QLineEdit *modem_setup_, *prefix_, *number_, *suffix_, *delay_, *hangup_, *area_code_;
  QRadioButton *numeric_, *alphanumeric_;
};

class CPagerAdvancedDlg : public QDialog {
public:
  CPagerAdvancedDlg(CClientApp &app, const CPagerRecipient &message, QWidget *parent = nullptr);
  // The message prefix, suffix and delay into entry.
  void Store(CPagerRecipient &entry) const;

private:
  QLineEdit *prefix_, *suffix_, *delay_;
};

class CFaxRecipientDlg : public CAlarmEntryDlg {
public:
  CFaxRecipientDlg(CClientApp &app, const CFaxRecipient &entry, QWidget *parent = nullptr);
  CFaxRecipient Entry() const;

protected:
  QString KeyText() const override;
  // "Fax transmission didn't succeed." when the fax was not sent. A fax
  // user script run here is watched beside the event loop (its end, or the
  // time limit of platform.ini, told when it comes).
  void Test() override;

private:
  // What the script's watch lives with: the main frame, else this
  // dialog's parent.
  QObject *WatchParent() const;
  int software_;
  QLineEdit *number_, *header_;
  QComboBox *software_list_;
};

class CEmailRecipientDlg : public CAlarmEntryDlg {
public:
  CEmailRecipientDlg(CClientApp &app, const CEmailRecipient &entry, QWidget *parent = nullptr);
  CEmailRecipient Entry() const;

protected:
  QString KeyText() const override;
  // "EMail transmission didn't succeed." when the mail was not sent.
  void Test() override;

private:
  QLineEdit *recipient_, *subject_;
};

class CLaunchAppDlg : public CAlarmEntryDlg {
public:
  CLaunchAppDlg(CClientApp &app, const CLaunchAppEntry &entry, QWidget *parent = nullptr);
  CLaunchAppEntry Entry() const;

protected:
  QString KeyText() const override;
  // Starts the program in launch slot 0.
  void Test() override;

private:
  void Browse();
  QCheckBox *launch_once_;
  QLineEdit *name_;
};

class CAlarmTestDlg : public QDialog {
public:
  // The text starts as the kind's test text (AlarmTestTexts).
  CAlarmTestDlg(CClientApp &app, AlertKind kind, QWidget *parent = nullptr);
  std::string Text() const;

private:
  QPlainTextEdit *text_;
};

} // namespace host
