// The "Request Sense Data" (dialog 640) and "Bad Block Table" (dialog 637)
// pages of the Error Table sheet: the daemon's records newest first, a
// refresh from the next entry not yet fetched, "Save File" (the binary
// file and its text listing) and "Read File".
#pragma once

#include <QWidget>
#include <span>
#include <vector>

#include "clients/host/files/error_records.h"
#include "clients/host/link/error_ring_reader.h"

class QPushButton;
class QTreeWidget;

namespace host {

struct CClientApp;
class ErrorTempFile;

class ErrorRecordPage : public QWidget {
public:
  // ids: the list, "Refresh", "Save File", "Read File", "Close".
  struct Ids {
    int list, refresh, save, read, close;
  };
  ErrorRecordPage(const ErrorRecordKind &kind, bool bad_blocks, const Ids &ids, const uint32_t *help, CClientApp &app,
                  QWidget *sheet);

  // The temporary file fetched records go to (none: nothing kept, "Save
  // File" disabled).
  void SetTempFile(ErrorTempFile *file);
  // Refresh: the new entries into the list and the temporary file;
  // "Refresh" disabled afterwards.
  void OnRefresh();
  // 0x411 / 0x413: "Refresh" enabled when the daemon holds entries not
  // yet fetched.
  void OnNewEntries();
  void OnSaveFile();
  void OnReadFile();
  // A record at the top of the list (32 or 48 bytes; other sizes ignored).
  void AddRecord(std::span<const uint8_t> record);

  int RowCount() const;
  // The row's column texts, top row 0.
  std::vector<std::string> Row(int row) const;
  uint32_t NextIndex() const { return reader_.next; }
  QTreeWidget *List() const { return list_; }

private:
  void ShowError(const char *text);

  const ErrorRecordKind &kind_;
  CClientApp &app_;
  QWidget *sheet_;
  ErrorRingReader reader_;
  ErrorTempFile *temp_ = nullptr;
  QTreeWidget *list_ = nullptr;
  QPushButton *refresh_ = nullptr, *save_ = nullptr;
};

class CRequestSenseDataPage : public ErrorRecordPage {
public:
  CRequestSenseDataPage(CClientApp &app, QWidget *sheet);
};

class CBadBlockDataPage : public ErrorRecordPage {
public:
  CBadBlockDataPage(CClientApp &app, QWidget *sheet);
};

} // namespace host
