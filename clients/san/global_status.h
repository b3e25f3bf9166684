// CGlobalStatus: the Global Status view, an MDI child that lists the
// servers of the current group. For now it holds no server records: it
// offers what the main frame and the application call, with the answers
// of a view that lists no server.
#pragma once

#include <QWidget>
#include <cstdint>

#include "clients/san/controller_activity.h"

namespace san {

// The view's help context.
inline constexpr uint32_t kGlobalStatusHelpId = 131715;

class CGlobalStatus : public QWidget {
public:
  explicit CGlobalStatus(QWidget *parent = nullptr);

  // LoadServerGroup: the servers of the application's current group
  // (counted by LoadCount); DeleteServers: forgets every server record.
  void LoadServerGroup();
  void DeleteServers();
  int LoadCount() const { return load_count_; }

  int ServerCount() const { return 0; }
  // The address of server i (network byte order), 0 out of range.
  uint32_t GetServerAddress(int i) const;
  int GetServerLoginIndex(int i) const;
  void SetServerLoginIndex(int i, int index);
  // The activity entry of controller c of server i; all 0 without servers.
  CControllerActivity GetControllerActivity(int i, int c) const;

  // The current selection: the server index << 16 | the controller number.
  void SetCurrentSelection(uint32_t selection) { selection_ = selection; }
  uint32_t CurrentSelection() const { return selection_; }

  // Waits up to timeout_ms for the probe threads; true when all ended.
  bool WaitForProbeThreads(uint32_t timeout_ms);
  // Deletes the probe results nobody collected.
  void DeletePendingProbeResults();

private:
  int load_count_ = 0;
  uint32_t selection_ = 0;
};

} // namespace san
