// CConfigEditor: the editable configuration of the current controller as
// a list of configuration groups (CControllerConfig), the drives no group
// uses (the available drives, sorted by slot), and the assisted and
// automatic planning over them. The controller view keeps two: the
// displayed one and the working copy that the wizard edits and Open
// Configuration rebuilds.
//
// Arrays are addressed by a running index over all groups (the arrays of
// group 0, then of group 1, ...); logical drives by a running index over
// all groups in ascending logical-drive number. Lookups give null or -1
// when nothing matches, also for an index outside the lists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/controller_config.h"

namespace host {

class CServerConnection;
struct ClientContext;
struct WizardRecord;

// The wizard's answers the planning uses (the finish page fills them).
struct FinishAnswers {
  int fault_tolerance = 5; // a RAID code; 7 = JBOD
  int logical_drives = 1;
  uint16_t stripe_kb = 64;
  uint16_t cache_line_kb = 8;
  int capacity_percent = 100;
  int initialise = 0;
  int write_policy = 0; // 1 write-back
  int hot_spare = 0;
};

// What the editor works with: the connection and engine of the current
// controller, the controller view's tables, the wizard record, the
// application (its boxes and current controller) and two client settings.
struct EditorSurroundings {
  CServerConnection *connection = nullptr;
  ConfigEngine *engine = nullptr;
  const ControllerViewTables *view = nullptr;
  WizardRecord *wizard = nullptr;
  ClientContext *app = nullptr;
  int system_drive_span = 0;     // ENABLE_SYSTEM_DRIVE_SPAN
  int add_default_hot_spare = 0; // ADDDEFAULTHOTSPARE
};

inline constexpr const char *kOneDriveAvailable =
    "is available for immediate use.\n\nIt is automatically initialized in the background.";
inline constexpr const char *kDrivesAvailable =
    "are available for immediate use.\n\nThey are automatically initialized in the background.";

class CConfigEditor : public CommitEditorView {
public:
  explicit CConfigEditor(const EditorSurroundings &s);
  ~CConfigEditor() override;
  CConfigEditor(const CConfigEditor &) = delete;
  CConfigEditor &operator=(const CConfigEditor &) = delete;

  const EditorSurroundings &Surroundings() const { return s_; }
  ConfigEngine &Engine() const { return *s_.engine; }
  void SetSettings(const FinishAnswers *answers) { settings_ = answers; }
  const FinishAnswers &Settings() const;
  int SharedMode() const { return int(shared_mode); }
  int MaxArrayDrives() const;
  int MaxSpansPerDrive() const;
  int WizardMode() const;
  // A box through the application (OK, or OK and Cancel); its answer.
  int MessageBox(int id, const std::string &text, bool ok_cancel) const;

  // ---- CommitEditorView ----
  int GetConfigCount() const override { return int(groups.size()); }
  uint32_t DeletedCountAt(int index) const override;
  EngineSnapshot *CurrentSnapshot() override { return current ? &current->snapshot : nullptr; }

  // ---- Groups ----
  CControllerConfig *GetConfigAt(int index) const;
  CControllerConfig *GetConfigByGroupNumber(int number) const;
  int IndexOfConfig(const CControllerConfig *group) const;
  CControllerConfig *GetCurrentConfig() const { return current; }
  int GetCurrentGroupNumber() const { return current ? current->group : -1; }
  void SetCurrentConfig(CControllerConfig *group);
  void ReleaseConfig(CControllerConfig &group);
  int ReleaseCurrent();
  void SelectFirstConfig();
  CControllerConfig *CreateConfig(int number, int position);
  void RemoveConfig(CControllerConfig *group, int keep_number);
  void RemoveAllConfigs();
  int GetFreeConfigNumber() const;

  // ---- Arrays ----
  int GetDriveGroupCount() const;
  int GetLastDriveGroupIndex() const { return GetDriveGroupCount() - 1; }
  CArrayItem *GetDriveGroup(int index) const;
  CControllerConfig *GetGroupOwner(int index) const;
  CDiskItem *GetGroupDrive(int index, int position) const;
  int GetFreeArrayNumber() const;
  void AddEmptyArray();
  CArrayItem *AssignDriveToGroup(const CDiskItem &item, int index, int position);
  bool RemoveDriveFromArray(int index, const CDiskItem &item);
  void RemoveDriveGroup(int index);
  void UpdateGroupsForMode();
  int ClearGroupSelections();
  bool IsDeviceInAnyArray(const CDiskItem &item) const;
  bool IsDedicatedSpare(int slot) const;
  bool IsSlotInDriveGroups(int channel, int target) const;
  bool IsSlotInSpareList(int channel, int target) const;
  uint32_t GetLargestMemberSize() const;
  void SplitConfigArrays(CControllerConfig &group);

  // ---- Drives ----
  int GetDeviceKey(const CDiskItem &item) const { return SlotOf(item.channel, item.target); }
  int SlotOf(int channel, int target) const { return channel * targets_per_channel + target; }
  int SlotChannel(int slot) const { return targets_per_channel > 0 ? slot / targets_per_channel : 0; }
  int SlotTarget(int slot) const { return targets_per_channel > 0 ? slot % targets_per_channel : 0; }
  // The view's drive item at the address (a default item outside the table).
  const CDiskItem &ViewDrive(int channel, int target) const;
  const CDiskItem &FindPhysicalDevice(int channel, int target) const;
  CDiskItem *FindAvailableDrive(int slot) const;
  CDiskItem *InsertAvailableDrive(int channel, int target);
  CDiskItem *AddAvailableDriveCopy(const CDiskItem &item);
  CDiskItem *AddAvailableSpare(const CTopoPhysicalDevice &device);
  bool DeleteAvailableDrive(const CDiskItem *item);
  void DeleteAvailableItem(int index);
  void DeleteAvailableDrives() { available.clear(); }
  void CollectAvailableDrives();
  void CollectFreeDrives(int mode);
  // After a device scan: the free disks the view found join the available
  // drives, and available drives the view no longer finds leave them; the
  // arrays and the plan stay as they are.
  void TakeScannedDrives();

  // ---- Logical drives ----
  int GetLogicalDriveCount(int new_only) const;
  CLogDrvItem *GetLogicalDrive(int index) const;
  CLogDrvItem *FindLogicalDriveItem(uint32_t number) const;
  uint32_t GetFreeLogicalDriveNumber() const;
  int DeleteLogicalDriveItems();

  // ---- Reload and reset ----
  void ClearEdits(int clear_removed_groups);
  // Rebuilds every group from one read of the controller's configuration.
  // 0, or the read's failure status (the editor unchanged; the connection
  // has reported it as it reports any failed request).
  int ReloadAll();
  void ReloadCurrent();
  void ReleaseAll();
  void RemoveEmptyConfigs();
  void ClearEngineEditTables();

  // ---- Planning ----
  int ApplyWizardResult(int automatic);
  int SetAllLogicalDriveLevels(int from_scratch, int automatic);
  int ApplyRaidLevelAndSize();
  int BuildAutomaticArrays();
  CControllerConfig *BuildArrayFromAvailableDrives(int spare_option, int from_scratch);
  int AutomaticSpareCount(int drives) const;
  void DistributeSpares();
  CControllerConfig *GetConfigWithFewestSpares() const;
  CControllerConfig *GetEmptyPlanConfigWithMostSpace() const;
  CControllerConfig *GetConfigWithLargestAverage() const;
  int CountPendingItems() const;
  int MayCreateArrays() const;
  bool HasSharedChannelFlag() const;

  // ---- After a commit ----
  // Starts the initialisation of planned drives that ask for it (command
  // 37) and tells which drives the firmware initialises in the background.
  void ReportNewLogicalDrives();
  // The same over the groups include takes (all when it is unset).
  void ReportNewLogicalDrives(const std::function<bool(const CControllerConfig &)> &include);
  void PruneRemovedSpares(int index);

  int32_t first_raid = -1;
  uint32_t raw_total = 0;     // blocks
  uint32_t logical_total = 0; // blocks
  int32_t drive_count = 0;
  int32_t planned_logical_drives = 0;
  uint32_t mark_edited = 0;
  uint32_t loaded = 0;
  uint32_t shared_mode = 0;
  int32_t targets_per_channel = 16;
  int32_t channels = 0;
  std::vector<std::unique_ptr<CControllerConfig>> groups;
  std::vector<std::shared_ptr<CDiskItem>> available;
  std::vector<uint32_t> removed_groups;
  std::vector<uint32_t> removed_spares;
  CControllerConfig *current = nullptr;
  // The controller's configuration groups (as LastReadGroups gives them)
  // the last ReloadAll built the groups from: what a plan made in this
  // editor was made on.
  std::vector<std::vector<uint8_t>> read_groups;

private:
  CDiskItem *InsertAvailable(std::shared_ptr<CDiskItem> item);
  std::vector<CLogDrvItem *> SortedLogicalDrives() const;

  EditorSurroundings s_;
  const FinishAnswers *settings_ = nullptr;
};

} // namespace host
