// "Error Table": the modeless sheet of the daemon's request-sense records,
// and the bad-block records (old interface) or the controller's NVRAM
// error log (new interface with capability bit 0). One exists at a time;
// the application points at it while it is open and the controller view
// forwards new-entry notices (0x411, 0x413, 0x415) to its pages.
#pragma once

#include <QDialog>

#include "clients/host/files/error_temp_file.h"

class QTabWidget;

namespace host {

struct CClientApp;
class CRequestSenseDataPage;
class CBadBlockDataPage;
class CNVRAMErrorLog;

// The temporary files' names in the data folder.
inline constexpr const char *kBadBlockTempName = "BadBlkTm.tmp";
inline constexpr const char *kReqSenseTempName = "ReSensTm.tmp";

class CErrorTableSheet : public QDialog {
public:
  CErrorTableSheet(QWidget *parent, CClientApp &app);
  ~CErrorTableSheet() override;

  // The page of a new-entries message (0x411 bad blocks, 0x413 request
  // sense, 0x415 NVRAM log) is told; others are ignored.
  void OnNewEntries(uint32_t message);
  // The close handling of the sheet's pages and the controller view.
  void CloseSheet() { close(); }

  QTabWidget *Tabs() const { return tabs_; }
  CRequestSenseDataPage *SensePage() const { return sense_; }
  CBadBlockDataPage *BadBlockPage() const { return bad_blocks_; } // none when not added
  CNVRAMErrorLog *NvramPage() const { return nvram_; }            // none when not added

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void CreateTempFiles();
  void PageShown(int index);

  CClientApp &app_;
  QTabWidget *tabs_ = nullptr;
  CRequestSenseDataPage *sense_ = nullptr;
  CBadBlockDataPage *bad_blocks_ = nullptr;
  CNVRAMErrorLog *nvram_ = nullptr;
  bool new_interface_ = false;
  ErrorTempFile bad_block_file_, sense_file_;
  bool closed_ = false;
};

// The window makers' opener (33001): a new sheet over frame, shown.
QWidget *OpenErrorTableSheet(CClientApp &app, QWidget *frame);
// The makers' new-entries and close handlers.
void ErrorTableNewEntries(QWidget *sheet, uint32_t message);
void CloseErrorTable(QWidget *sheet);

} // namespace host
