// What rukcl's two initialisation dialogs decide, without widgets.
//
// InitLogDrvModel (Initialize Logical Drives): the current controller's
// logical drives split into not yet initialised and initialised, the
// selection's counters and the starts.
//
// InitStatusModel (Initialize Status): the drives whose initialisation
// runs, polled on a private copy of the current connection, and the
// cancel of them all.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace san {

class CClientApp;
class CServerConnection;
class ConfigEngine;
struct LogicalDriveEntry;

// The engine's planned entry of logical drive number (none when no entry
// carries that number).
LogicalDriveEntry *PlannedEntryOf(ConfigEngine &engine, int number);

// The percentage of a status reply's done over total blocks, in 64 bits.
// Over (100) for total 0 or done at or past total.
int InitProgressPercent(uint64_t done, uint64_t total);

struct InitDriveRow {
  int drive = 0;
  uint32_t size_mb = 0;
  bool selected = false;
};

class InitLogDrvModel {
public:
  enum List { kUninitialised = 0, kInitialised = 1 };
  static constexpr size_t kMostStartsPerList = 32;

  explicit InitLogDrvModel(CClientApp &app);

  // Load (the dialog's start): the configuration read, the controller
  // window's logical drives copied into the engine, then the two lists.
  // 0; -1 when the configuration cannot be read (the caller reports the
  // server and closes the controller window); -2 when the older
  // controllers' initialisation flags cannot be read (the connection error
  // shown, nothing listed).
  int Load();

  std::vector<InitDriveRow> &Rows(List list) { return rows_[list]; }
  const std::vector<InitDriveRow> &Rows(List list) const { return rows_[list]; }
  void SelectAll(List list, bool selected);

  struct Summary {
    std::array<bool, 2> select_all{}; // by List: 1713, 1714
    std::array<bool, 2> clear_all{};  // 452, 453
    int count = 0;                    // edit 83
    uint64_t total_mb = 0;            // edit 82
    bool ok = false;
  };
  Summary Summarize() const;

  // Start (after OK and the WARNING): the system devices rescanned, then
  // each selected drive's initialisation, the left list first. The first
  // refusal shows the server's error code; the status is shown when any
  // start was taken (the modal list from firmware 1862 on the new
  // interface, else the controller window's Initialize Status). The
  // number of starts taken.
  int Start(QWidget *parent);

private:
  CClientApp &app_;
  int server_ = 0;
  uint8_t controller_ = 0;
  std::array<std::vector<InitDriveRow>, 2> rows_;
};

class InitStatusModel {
public:
  // A copy of the current connection; server and controller of the
  // application. Mode 0 follows logical drives' initialisations, mode 1
  // (the controller window's second slot) device formats by slot.
  InitStatusModel(CClientApp &app, int mode);
  ~InitStatusModel();

  struct Row {
    uint16_t number = 0; // drive (mode 0) or device slot (mode 1)
    int percent = 0;
    bool selected = false;
  };
  const std::vector<Row> &Rows() const { return rows_; }
  int Mode() const { return mode_; }
  uint8_t Controller() const { return controller_; }
  std::string Caption() const; // "Initialize Status (Controller-%d)"

  // Open: the controller information, then every logical drive whose
  // initialisation runs becomes a row; the activity entry's byte 2 counts
  // them. False when the dialog is to close at once (nothing runs, or the
  // information could not be read: its box shown, byte 2 cleared).
  bool Open();

  // Poll: each row's status. A finished drive gets its initialised mark in
  // the engine's entry and loses its row; a failed status request removes
  // the row without the mark. False when no row is left (byte 2 cleared).
  bool Poll();

  // Cancel after Yes: stops every row's initialisation, last row first;
  // then a poll. False when no row is left.
  bool CancelAll();

  CServerConnection &Connection() { return *link_; }

private:
  enum class Status { Running, Ended, Failed };
  Status StatusOf(uint16_t number, int *percent);
  void SetInitActivity(uint8_t value);

  CClientApp &app_;
  std::unique_ptr<CServerConnection> link_;
  int mode_ = 0;
  int server_ = 0;
  uint8_t controller_ = 0;
  std::vector<Row> rows_;
};

inline constexpr const char *kCancelInitQuestion =
    "Initialization of all logical drives will be cancelled.\n\nDo you want to proceed?";

} // namespace san
