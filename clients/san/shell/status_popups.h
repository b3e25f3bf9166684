// The small windows the Global Status view and the SAN mapping pages pop
// up: the modeless outcome popup (rebuild and consistency-check
// messages), the Bad Data Block Warning, the Server Query popup, and the
// Installation Aborted dialog with the drives of a suspended
// configuration.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace san {

// CMessagePopupDlg (dialog 631): modeless, shown at once; deletes itself
// when closed (its parent's QPointer then clears).
class CMessagePopupDlg : public QDialog {
public:
  explicit CMessagePopupDlg(QWidget *parent);
  // ShowMessage: counts the message; the title is caption for the first,
  // "<caption> # <count>" after; shows and activates the popup.
  void ShowMessage(const std::string &text, const std::string &caption);
  int messageCount = 0;
  std::string messageText;

private:
  QLabel *text_;
};

// CBadDataBlockDlg (dialog 654): modeless; newest rows on top.
class CBadDataBlockDlg : public QDialog {
public:
  explicit CBadDataBlockDlg(QWidget *parent);
  // AddEntry: a row (server name, controller, logical drive) on top; the
  // server and controller packed as server << 16 | controller.
  void AddEntry(int logical_drive, uint32_t server_and_controller);
  QTreeWidget *List() const { return list_; }

private:
  QTreeWidget *list_;
};

// CServerQueryDlg (dialog 766): one line of text, which the caller changes
// as its discovery goes on.
class CServerQueryDlg : public QDialog {
public:
  CServerQueryDlg(const std::string &text, QWidget *parent);
  void SetQueryText(const std::string &text);
  // Shows a Cancel button (id 2); it, Escape and the title bar's close run
  // on_cancel once.
  void OfferCancel(std::function<void()> on_cancel);

protected:
  void reject() override;

private:
  QLabel *text_;
  QPushButton *cancel_ = nullptr;
  std::function<void()> on_cancel_;
};

// A drive of a suspended configuration, from one 16-byte drive record.
struct InstallAbortedRow {
  uint8_t channel = 0;
  uint8_t target = 0;
  uint32_t size_mb = 0;
  std::string original_state;
  std::string current_state;
  int image = 0; // 1 when the drive is offline
};
// InstallAbortedRows: the drive records (first byte 15) of a group's
// configuration records; any other record is skipped by 16 + 8 x its
// byte 8. The walk stops where a record would run past the data.
// state_name: the display name of a drive's state byte.
std::vector<InstallAbortedRow> InstallAbortedRows(std::span<const uint8_t> records,
                                                  const std::function<std::string(uint8_t)> &state_name);

// CInstallAbortedDlg (dialog 742): the drives of every configuration
// group of the current controller (read over a copy of the current
// connection); Accept clears the suspended-configuration mode.
class CInstallAbortedDlg : public QDialog {
public:
  explicit CInstallAbortedDlg(QWidget *parent);
  QTreeWidget *List() const { return list_; }

private:
  void Fill();
  void OnAccept();
  QTreeWidget *list_;
};

} // namespace san
