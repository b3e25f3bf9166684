// The Global Status view's controller-operation notices: the texts of the
// consistency-check and rebuild outcomes, the modeless message window
// (CMessageDlg, dialog 631) that shows the latest one of its kind with a
// count in the caption, and the "Bad Data Block Warning" list (dialog 654)
// that collects bad-data-block reports, newest first.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QTreeWidget;

namespace host {

// The notices' texts in the string table.
inline constexpr int kIdCcCancelled = 3033;
inline constexpr int kIdCcFailed = 3034;
inline constexpr int kIdCcCompleted = 3035;
inline constexpr int kIdCcFailedWithErrors = 3036;
inline constexpr int kIdRebuildFailed = 3037;
inline constexpr int kIdRebuildCancelled = 3038;
inline constexpr int kIdRebuildCompleted = 3039;
inline constexpr int kIdSeeErrorTable = 3040;
inline constexpr int kIdSourceDriveErrors = 3041;
inline constexpr int kNoExtraText = 0;

// A notice: the window it goes to, its text and extra text ids.
struct NoticeKind {
  enum Window { kConsistencyCheck, kRebuild, kBadDataBlocks } window;
  int text_id;
  int extra_id;
};
// The notice of message 0x408-0x40F or 0x414; none for another message.
const NoticeKind *FindNotice(uint32_t message);

// FormatServerPrefix: "<server name> ".
std::string FormatServerPrefix(const std::string &server_name);
// FormatLogicalDriveNotice: "<prefix>[Controller-<c>]:\n\n<text> logical
// drive <wparam>." with "  <extra>" appended when extra_id is given;
// c is lparam's low 16 bits. A text id the table lacks reads "".
std::string FormatLogicalDriveNotice(const std::string &server_name, intptr_t lparam, uintptr_t wparam, int text_id,
                                     int extra_id);
// FormatDeviceNotice: the same with "<text> Channel:<ch> / Target:<t>."
// from wparam = channel x 256 + target.
std::string FormatDeviceNotice(const std::string &server_name, intptr_t lparam, uintptr_t wparam, int text_id,
                               int extra_id);

// CMessageDlg: OK (1), an icon and the text 1845. Closing it (OK or
// Escape) deletes it.
class CMessageDlg : public QDialog {
public:
  explicit CMessageDlg(QWidget *parent);
  // ShowMessage: counts the message, shows text, titles the window
  // "<title>" for the first message and "<title> # <n>" from the second
  // on, and activates it.
  void ShowMessage(const std::string &text, const std::string &title);
  int MessageCount() const { return count_; }
  std::string Text() const;

protected:
  void done(int result) override;

private:
  int count_ = 0;
  QLabel *text_;
};

// CBadDataBlockDlg: the fixed explanation, list 1909 (Server, Controller,
// Logical Drive) and OK (2). Closing it deletes it.
class CBadDataBlockDlg : public QDialog {
public:
  explicit CBadDataBlockDlg(QWidget *parent);
  // AddRow: a row at the top: the server's name, lparam's controller
  // (low 16 bits) and the logical drive wparam; the window comes forward.
  void AddRow(const std::string &server_name, uintptr_t wparam, intptr_t lparam);
  QTreeWidget *List() const { return list_; }

protected:
  void done(int result) override;

private:
  QTreeWidget *list_;
};

} // namespace host
