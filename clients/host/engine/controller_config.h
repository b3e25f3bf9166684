// CControllerConfig: the editable model of one configuration group of the
// current controller: its disk arrays with their members and dedicated
// spares, its global spares, its logical drives, and its own copy of the
// configuration engine's tables (EngineSnapshot). Making a group current
// copies its snapshot into the engine; releasing it copies the engine back,
// so each engine planning step works on the current group.
//
// A CConfigEditor owns the groups. Arrays and logical-drive items belong
// to their group; global spare items are shared with the editor's
// available-drive list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "clients/host/engine/config_engine.h"
#include "clients/host/engine/config_topology.h"
#include "clients/host/engine/array_item.h"
#include "clients/host/engine/logical_drive_item.h"

namespace host {

class CConfigEditor;

// Edit states.
inline constexpr uint32_t kGroupNew = 0;
inline constexpr uint32_t kGroupChanged = 1;
inline constexpr uint32_t kGroupAsRead = 2;

// Page states of the snapshot's page values.
inline constexpr uint32_t kPageNothingPlanned = 2;
inline constexpr uint32_t kPageItemsDiscarded = 5;

// A group's share of an assisted or automatic plan.
struct CGroupPlan {
  uint32_t total = 0; // blocks
  int32_t count = 0;  // logical drives
  int32_t raid = 0;
  uint32_t GetAverageSize() const { return count > 0 ? total / uint32_t(count) : 0; }
};

class CControllerConfig {
public:
  // group >= 0: an existing group, loaded for edit; -1: a new group with
  // the editor's smallest free group number.
  CControllerConfig(CConfigEditor &editor, int group);
  ~CControllerConfig();
  CControllerConfig(const CControllerConfig &) = delete;
  CControllerConfig &operator=(const CControllerConfig &) = delete;

  void MakeCurrent();
  void Release();
  void ClearSnapshot() { ConfigEngine::ClearEngineSnapshot(snapshot); }

  // ---- Loading ----

  // Arrays, spares and logical drives from the controller's group; 0 when
  // the group cannot be read.
  int LoadFromTopology();
  void RebuildLogicalDriveItems();
  void FillLogicalDriveTable();
  void RebuildFromEngine();
  void CreateArraysFromDriveGroups();
  void CreateLogicalDriveItems();
  void CreateSpareItems();

  // ---- Saving to the engine ----

  void SaveToEngine();
  void SaveDriveGroups();
  void SaveSpareLists();
  // false when the spare list is full (nothing added).
  bool AppendSpare(const CDiskItem &item, bool global);
  void FillPlanFromItems();

  // ---- Queries and edits ----

  void ResetEdit(int keep, int drop_all, int act);
  bool HasChangedPlanEntry() const;
  void DiscardNewItems();
  void MarkEdited() {
    if (edit_state == kGroupAsRead) edit_state = kGroupChanged;
  }
  int GetTotalGroupSize() const; // members of all arrays
  int GetArrayDriveCount(int index) const;
  int CountSpares(int dedicated_only) const;
  uint32_t GetLargestMemberSize() const;
  void AddGlobalSpare(std::shared_ptr<CDiskItem> item) { global_spares.push_back(std::move(item)); }
  // The array with the fewest dedicated spares takes the view's drive at
  // the device's address; without arrays the drive joins the editor's
  // available drives as a global spare. The new item, or null.
  CDiskItem *AddDedicatedSpare(const CTopoPhysicalDevice &device);
  CArrayItem *AddArray(std::unique_ptr<CArrayItem> array);
  std::unique_ptr<CArrayItem> TakeArray(CArrayItem *array);
  void RemoveArray(CArrayItem *array);
  int IndexOfArray(const CArrayItem *array) const;
  CLogDrvItem *AddLogicalDriveItem();
  void SplitArraysFrom(int start, int only_on_size_change);
  bool MergeFrom(CControllerConfig &other);
  void ClearItems(int reset_counts);
  void ClearArrays() { arrays.clear(); }
  void ClearLogicalDriveItems(int reset_counts);
  void ClearEditTables();

  // ---- Plan operations ----

  uint32_t PrepareFreeSpace(int from_scratch);
  void SetPlan(int from_scratch, int level);
  int AddPlannedLogicalDrives(int from_scratch, int percent);

  CGroupPlan plan;
  CConfigEditor *owner = nullptr;
  EngineSnapshot snapshot;
  int32_t group = 0;
  uint32_t spanned = 0;
  uint32_t touched = 0;
  uint32_t exists = 0;
  uint32_t may_create = 0;
  uint32_t shared_channel = 0;
  uint32_t edit_state = kGroupNew;
  std::vector<std::unique_ptr<CArrayItem>> arrays;
  std::vector<std::unique_ptr<CLogDrvItem>> logical_drives;
  std::vector<std::shared_ptr<CDiskItem>> global_spares;
  std::unique_ptr<CConfigTopology> topology;
  std::vector<CTopoRaidDevice *> array_sources;

private:
  PageValues &Pages() { return snapshot.tables.pages; }
  void ItemToEntry(const CLogDrvItem &item, LogicalDriveEntry &entry) const;
  void EntryToItem(const LogicalDriveEntry &entry, CLogDrvItem &item) const;
  ConfigEngine &Engine() const;
  // The engine's tables for planning this group: the saved groups' arrays
  // and their free space from scratch, else the group as read.
  void LoadEngineForPlan(int from_scratch, bool no_span_join);
};

} // namespace host
