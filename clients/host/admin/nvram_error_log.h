// "NVRAM Error Log" (dialog 2361): the Error Table sheet's page of a
// new-interface controller's NVRAM error log, newest first, with "Clear
// Log" and the controller log report ("Save File").
#pragma once

#include <QWidget>

#include "clients/host/link/nvram_log.h"

class QPushButton;
class QTreeWidget;

namespace host {

struct CClientApp;

class CNVRAMErrorLog : public QWidget {
public:
  // The controller is the application's current one now; it stays.
  CNVRAMErrorLog(CClientApp &app, QWidget *sheet);

  // Page activation and "Refresh": the entries not yet read, "Refresh"
  // disabled after them; "Clear Log" enabled exactly when there were new.
  void OnRefresh();
  // 0x415: "Refresh" enabled when new entries exist.
  void OnNewEntries();
  // "Clear Log": the controller's log cleared, the list emptied, refreshed.
  void OnClearLog();
  // "Save File": the controller log report.
  void OnSaveFile();

  int RowCount() const;
  std::vector<std::string> Row(int row) const;
  const NvramLogWalker &Walker() const { return walker_; }
  uint8_t Controller() const { return controller_; }

private:
  CClientApp &app_;
  QWidget *sheet_;
  uint8_t controller_;
  NvramLogWalker walker_;
  QTreeWidget *list_ = nullptr;
  QPushButton *refresh_ = nullptr, *clear_ = nullptr;
};

} // namespace host
