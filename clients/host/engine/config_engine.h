// ConfigEngine: kiv2cl's model of one controller's array configuration
// while it is viewed, planned or changed. It keeps the configuration as
// read from the controller and the working one that will be written, the
// disk arrays rebuilt from them or built from the pages' drive groups with
// each drive's free ranges, the planned logical drives (LdPlan), drive
// groups and hot spares, and the device survey of the controller's slots.
//
// The application holds one engine; the configuration pages, the text
// file, the configuration groups and the controller view read and write
// its tables directly (the EngineTables fields). A configuration group
// keeps an EngineSnapshot of those tables between its turns as the current
// group. The engine runs on the user-interface thread only and takes no
// locks; every controller command is one synchronous request on its
// connection.
//
// Sizes are counts of 512-byte blocks (MB = blocks >> 11); one logical
// drive's sizes are u32 as in the records, totals over drives are u64.
// Operations return 0 for success and 1 (or a connection status) for
// failure unless they say otherwise.
//
// The operations live by subject: set-up, survey and device sizes in
// device_survey.cpp and drive_size_file.cpp; configuration read and write
// and the drive format in config_io.cpp; arrays from groups in
// array_build.cpp; the free space and the allocation in allocation.cpp;
// the rebuild from a model in array_rebuild.cpp; the pages' planning steps
// in plan_steps.cpp; the edit load in edit_load.cpp; the automatic
// configuration in auto_config.cpp, auto_assisted.cpp and
// auto_existing.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "clients/host/link/config_model.h"
#include "clients/host/engine/engine_types.h"
#include "clients/host/engine/scsi_block.h"

namespace plat {
class Clock;
}

namespace host {

class CServerConnection;

// The tables a configuration group keeps whole between its turns as the
// current group (the group and the pages read and write them directly).
struct GroupTables {
  SpareList spares{};      // [0] count, [1..64] slots
  SpareList spare_sizes{}; // parallel to spares
  SpareList spare_scope{}; // parallel to spares: kSpareGlobal or kSpareDedicated
  LdPlanTable ld_plan{};
  SizeTable working_sizes{};
  SizeTable read_sizes{};
  DriveGroupTable drive_groups{};
  DriveGroupTable saved_drive_groups{};
  SlotMarks read_marks{};
  SlotMarks working_marks{};
  SlotMap working_map{};
  SlotMap read_map{};
  ArrayOrder working_order;
  ArrayOrder read_order;
  ArrayFlags working_flags{};
  ArrayFlags read_flags{};
  FreeSpaceCursor cursor;
  PlanCounters counters;
  PageValues pages;
  bool operator==(const GroupTables &) const = default;
};

// The engine's tables: a group's whole ones, and the models and arrays,
// which are large and mostly empty.
struct EngineTables : GroupTables {
  ConfigModel working_model;
  ConfigModel read_model;
  ArrayState working_arrays;
  ArrayState read_arrays;
  bool operator==(const EngineTables &) const = default;
};

// The entries of a fixed table up to its last used one (the rest are
// empty), so that a group holds only what its tables use.
template <class T, size_t N> class UsedEntries {
public:
  void Take(const std::array<T, N> &table) {
    static const T empty{};
    size_t n = N;
    // Entries left as they were made compare as bytes; others by value
    // (their padding may differ).
    while (n > 0 && (std::memcmp(&table[n - 1], &empty, sizeof(T)) == 0 || table[n - 1] == empty)) --n;
    used_.assign(table.begin(), table.begin() + ptrdiff_t(n));
  }
  void Give(std::array<T, N> &table) const {
    std::copy(used_.begin(), used_.end(), table.begin());
    std::fill(table.begin() + ptrdiff_t(used_.size()), table.end(), T{});
  }
  bool operator==(const UsedEntries &) const = default;

private:
  std::vector<T> used_;
};

struct UsedModel {
  uint8_t count = 0;
  std::array<uint8_t, 3> reserved{};
  UsedEntries<ModelLogicalDrive, kModelDrives> drives;
  UsedEntries<ModelDevice, kMaxSlots> devices;
  void Take(const ConfigModel &model);
  void Give(ConfigModel &model) const;
  bool operator==(const UsedModel &) const = default;
};

struct UsedArrays {
  uint8_t count = 0;
  UsedEntries<ArrayRecord, kMaxArrays> arrays;
  void Take(const ArrayState &state);
  void Give(ArrayState &state) const;
  bool operator==(const UsedArrays &) const = default;
};

// The engine state of one configuration group: what the engine's tables
// hold, the models and arrays as far as they are used.
struct EngineSnapshot {
  GroupTables tables;
  UsedModel working_model;
  UsedModel read_model;
  UsedArrays working_arrays;
  UsedArrays read_arrays;
  bool operator==(const EngineSnapshot &) const = default;
};

// The new-interface configuration exchange, which the connection's
// configuration tables serve (the configuration read and write through the
// connection). Until one is set, a new-interface read or write fails with -1.
class NewConfigTransport {
public:
  virtual ~NewConfigTransport() = default;
  // The whole configuration of the connection's tables, or of one
  // configuration group, into model. 0, or a failure status.
  virtual int FillConfigModel(ConfigModel &model) = 0;
  virtual int FillConfigModelEx(ConfigModel &model, int group) = 0;
  // The same from what the last of those two read, with no exchange (a
  // transport that keeps nothing reads again).
  virtual int FillConfigModelFromLastRead(ConfigModel &model, int group) {
    return group < 0 ? FillConfigModel(model) : FillConfigModelEx(model, group);
  }
  // Writes model by the wizard mode; flag as the write's caller gives it.
  // 0, or the first failure.
  virtual int ApplyConfigurationOperation(const ConfigModel &model, int flag) = 0;
};

// The settings of an automatic or assisted configuration; the wizard
// fills them from its answers.
struct AutoConfigSettings {
  uint32_t fault_tolerance = 0; // 1: fault tolerance asked for
  uint32_t hot_spares = 0;      // non-zero: plan hot spares
  uint32_t drive_count = 0;     // logical drives wanted
  uint32_t write_back = 0;
  uint32_t raid = 0;            // 5 or 1 with fault tolerance, 0 or 7 without
  uint32_t wizard_field = 0;    // the wizard's own
  uint32_t capacity_share = 100; // percent, 1-100
  bool operator==(const AutoConfigSettings &) const = default;
};

// Operation types of BuildAutomaticConfiguration.
inline constexpr int kAssistedAdd = 1;
inline constexpr int kAssistedNew = 2;
inline constexpr int kAutomaticNew = 3;
inline constexpr int kAutomaticAdd = 4;

// Modes of LoadConfigurationForEdit.
inline constexpr int kLoadAsRead = 0;
inline constexpr int kLoadReread = 1;
inline constexpr int kLoadKeepWorking = 2;

// Modes of ReadConfiguration: what a failed read other than "no
// configuration" (status 2) does.
inline constexpr int kReadKeepOnFailure = 0;
inline constexpr int kReadClearOnFailure = 1;
// The controller's status for a controller without a configuration.
inline constexpr int kStatusNoConfiguration = 2;

// The arrays a model rebuilds into, with what goes with them (the engine's
// as-read tables, or a caller's scratch record).
struct ArraySet {
  ArrayState arrays;
  ArrayOrder order;
  ArrayFlags flags{};
  SlotMarks marks{};
  SlotMap map{};
  SlotSizes used{};  // blocks of each slot used by the model's logical drives
  SlotSizes sizes{}; // each slot's size the arrays' common sizes come from
  SizeTable drive_sizes{};
};

class ConfigEngine : public EngineTables {
public:
  // connection: every controller command goes through it (normally the
  // application's Link()); view: the controller view's device table and limits.
  ConfigEngine(CServerConnection &connection, const ControllerViewTables &view);
  ConfigEngine(const ConfigEngine &) = delete;
  ConfigEngine &operator=(const ConfigEngine &) = delete;

  void SetSettings(const EngineSettings &settings) { settings_ = settings; }
  const EngineSettings &Settings() const { return settings_; }
  void SetNewConfigTransport(NewConfigTransport *transport) { new_transport_ = transport; }
  // The clock of the configuration stamp (the system clock unless set).
  void SetClock(plat::Clock *clock) { clock_ = clock; }

  // ---- Set-up and context (device_survey.cpp) ----

  // The values the engine decides by; call before InitConfigurationEngine.
  void SetCurrentController(int firmware_number, int interface_kind);
  int GetFirmwareNumber() const { return firmware_number_; }
  int GetInterfaceKind() const { return interface_kind_; }
  // Prepares the engine for controller: tables reset, the server's
  // controller list read, the controller surveyed. 0, or 1 when the list
  // cannot be read or holds no controller (the tables stay reset).
  int InitConfigurationEngine(uint8_t controller);
  void ResetEngineTables();
  void SurveyController(uint8_t controller);
  // Probes one slot (INQUIRY, READ CAPACITY). true when it is not usable
  // (it is then absent with survey mark 1).
  bool ProbeDevice(int slot, uint8_t mark_as_read, uint8_t controller);
  void AdoptViewDeviceTable();
  // 0, or 1 (refused, short data or a slot out of range).
  int InquireDevice(int slot);
  int ReadDeviceCapacity(int slot);

  // ---- Geometry, limits and device sizes ----

  int SlotCount() const;
  int TargetsPerChannel() const { return view_->limits.targets_per_channel; }
  int ChannelCount() const { return view_->limits.channel_count; }
  int SlotChannel(int slot) const;
  int SlotTarget(int slot) const;
  // channel x targets + target, or -1 outside the geometry.
  int SlotOf(int channel, int target) const;
  int MaxArrays() const;
  int MaxArrayDrives() const;
  int MaxLogicalDrives() const;
  // StripeUnitBlocks: 16,384 on the new interface, else 2,048.
  uint32_t StripeUnitBlocks() const;
  // (size - 128 on interface kind 1, else size - 16) rounded down to MB; 0
  // for a size below that reserve.
  uint32_t ReduceToUsableMegabytes(uint32_t size) const;
  uint32_t GetUsableDriveSize(int slot, uint32_t raw_size);
  // The drive-size file's override in MB for the slot's product, 0 when none.
  uint32_t ReadDriveSizeFile(int slot);
  bool DriveSizeFileFound() const { return drive_size_file_found_; }

  // ---- Counts and capacities ----

  bool IsDiskPresent(int slot) const;
  uint64_t GetUnusedDriveCapacity() const;
  int CountUnusedDrives();
  int GetUnusedDriveCount() const { return counters.unused_drive_count; }
  uint64_t GetAutoConfigCapacity() const { return counters.planned_total; }
  int GetAutoSpareCount() const { return counters.planned_spares; }
  uint64_t GetFreeCapacity() const { return cursor.free_size; }
  uint32_t TakeLogicalDriveNumber() { return counters.next_drive_number++; }
  void SetNextLogicalDriveNumber(int number) { counters.next_drive_number = number < 0 ? 0 : uint32_t(number); }

  // ---- Snapshot ----

  void SaveEngineState(EngineSnapshot &snapshot) const;
  // The snapshot's working marks become the working and the survey marks.
  void RestoreEngineState(const EngineSnapshot &snapshot);
  static void ClearEngineSnapshot(EngineSnapshot &snapshot);

  // ---- Controller commands, configuration read and write (config_io.cpp) ----

  // One old-interface command for the engine controller; command 4 is a
  // SCSI pass-through of the 88-byte block in buffer, whose reply data (at
  // most 36 bytes) land at the start of the data buffer. Returns the
  // connection's status: 0, the controller's status, or a negative
  // transport status.
  int IssueControllerCommand(uint8_t command, uint8_t channel, uint8_t target, uint8_t byte3, uint8_t byte4,
                             std::span<uint8_t> buffer);
  // Bytes of device data the last command 4 brought (0-36).
  size_t LastScsiDataLength() const { return last_scsi_length_; }
  std::span<const uint8_t> DataBuffer() const { return data_buffer_; }

  // Reads the controller's configuration into the model as read and
  // rebuilds the as-read arrays. Returns the read's status: 0; 2 (no
  // configuration: cleared with mark 0); another failure clears with mark
  // 3 in mode kReadClearOnFailure and changes nothing in mode
  // kReadKeepOnFailure; -2 for an image the tables cannot hold (nothing
  // changes).
  int ReadConfiguration(uint8_t controller, int mode);
  int ReadConfigurationEx(uint8_t controller, int mode, int option);
  void ClearReadConfiguration(uint8_t mark);
  // Writes the working model to the engine controller. 0, the failing
  // command's status, or kWriteRefused for a model the controller's image
  // or records cannot carry (nothing sent, nothing shown).
  int WriteConfiguration(int flag);
  int WriteWorkingConfiguration(int flag);
  void BuildModelDeviceEntries(bool use_slot_map);
  // Blocks of the working model's rows on the drive; found when any row is.
  uint64_t SumDriveUseInModel(uint8_t channel, uint8_t target, bool &found) const;
  // MODE SENSE, MODE SELECT to 512-byte blocks when needed, FORMAT UNIT.
  // 0 accepted, 1 any failure.
  int FormatPhysicalDrive(int slot);

  // ---- Arrays and allocation (array_build.cpp, allocation.cpp, array_rebuild.cpp) ----

  void ReapplyDiskArrays();
  void ResetDiskArrays();
  void BuildArraysFromGroups();
  // Builds the next array from the drive group of the same index. 0, or 1
  // for a group of more than 16 drives or a slot outside the geometry (no
  // array is made, nothing changes).
  int BuildNextArray();
  // -1 when the order list is full or the slot is in no array, else 0.
  int AppendArrayOrder(int slot);
  void RefreshHotSpareMarks();
  void SelectFreeSpace();
  void SetAllowedRaid(uint32_t n);
  // Allocates a logical drive of RAID code r and requested raw size in the
  // free space. 0, or 1 (refused: logical-drive limit, no free space, a
  // misaligned offset, RAID 2, 4 or above 7, or a drive that cannot give
  // its share; nothing changes).
  int AllocateLogicalDrive(uint8_t raid, uint32_t raw_size, int write_back, uint32_t number);
  void MakeEachDriveJbod();
  void ClearWorkingConfiguration();
  int PlanJbodPerDrive();
  void RebuildReadArrays();
  void RebuildArraysInto(const ConfigModel &model, ArraySet &set) const;

  // ---- The pages' planning steps (plan_steps.cpp) ----

  void ResetLogicalDrivePlan();
  void ApplyLogicalDrivePlan(int entry);
  void PlaceLogicalDrive(int entry);
  void ReplanLogicalDrives(int count);
  void ReplanAndPlace(int count);
  void UpdateLogicalDrivePlan(int entry);
  // 0, or 1 for an entry out of range (nothing changes).
  int RemoveLogicalDriveEntry(int index);
  bool IsNotSpare(int slot) const;
  void ApplyWritePolicies();
  // 0, or 1 for an entry out of range.
  int SetLogicalDriveEntry(int entry, uint32_t number, uint32_t raw_size, uint32_t logical_size, uint8_t raid,
                           uint8_t write_policy);

  // ---- Edit load and automatic configuration (edit_load.cpp, auto_config.cpp) ----

  void LoadConfigurationForEdit(uint8_t controller, int mode, int option);
  void LoadConfigurationForPlan(uint8_t controller);
  void RoundDownNewInterfaceSizes();
  // requested_capacity: the total raw capacity asked for in blocks; 0
  // plans 8 logical drives over all the space, any other value takes the
  // settings' logical-drive count.
  void BuildAutomaticConfiguration(uint8_t controller, uint32_t spares_override, int type,
                                   const AutoConfigSettings &settings, uint64_t requested_capacity);
  // 1 when the operation is finished, 0 when a fresh plan for the unused
  // drives must follow.
  int AddToExistingConfiguration(uint8_t controller, uint64_t requested_total, uint32_t &drive_count,
                                 uint8_t write_policy, uint8_t raid, uint32_t spares);
  void MergeWithExistingConfiguration(uint8_t controller);
  void PlanJbodForAllDrives(const AutoConfigSettings &settings);

  // ---- What the survey and the plans keep beside the tables ----

  PhysicalDeviceTable &Devices() { return devices_; }
  const PhysicalDeviceTable &Devices() const { return devices_; }
  SlotMarks &SurveyMarks() { return survey_marks_; }
  SlotSizes &UsableSizes() { return usable_sizes_; }
  const SlotSizes &UsedSizes() const { return used_sizes_; }
  ConfigModel &SavedModel() { return saved_model_; }
  // Per logical-drive number: 1 once its foreground initialisation ended
  // (the Initialize Status dialog keeps them).
  std::array<uint8_t, kModelDrives> initialized{};
  LdPlanTable &SavedPlan() { return saved_ld_plan_; }
  SpareList &SavedSpares() { return saved_spares_; }
  ScsiRequestBlock &SlotBlock(int slot) { return scsi_blocks_[size_t(slot)]; }
  uint8_t EngineController() const { return engine_controller_; }

  // Makes an operation's controller the engine controller while it lives
  // (controller_scope.h).
  class ControllerScope;
  friend class ControllerScope;
  // While one lives the controller's configuration is read once: the
  // first read goes to the controller, the later ones take what it brought
  // (shared_read.h).
  class SharedRead;
  friend class SharedRead;
  bool ReadIsShared() const { return shared_read_.depth > 0; }

private:

  // Survey steps.
  void ReadControllerEnquiry();
  void FixAdoptedDiskSize(int slot);
  bool InReadConfiguration(int slot) const;
  // Sends the slot-0 scratch block (or the slot's own) as command 4 to the
  // slot's drive; 0, or the status (1 for a slot outside the geometry).
  int SendScsi(int slot, const ScsiRequestBlock &block);

  // The read's status for the mode's table changes.
  int FinishRead(int status, int mode, const ConfigModel &read);
  int ReadOldImage(ConfigModel &model);
  // The working model as the controller's image, refused (-2) when it
  // cannot carry it.
  int EncodeWorkingImage(std::vector<uint8_t> &image) const;

  void RebuildArrays(const ConfigModel &model, ArraySet &set, bool take_usable_sizes) const;

  // Allocation steps (allocation.cpp).
  struct Allocation;
  bool PlaceInCurrentArray(Allocation &a);
  bool PlaceOverJoinedArrays(Allocation &a);
  void MarkJoinedArraysAvailable();
  int QualifyingPosition(const ArrayRecord &array) const;

  // The free-space entry after entry: allowed levels, lowest allowed code,
  // raw = the free size (capped to u32), logical 0; the entry after it raw 0.
  void MakeFreeSpaceEntry(int entry);
  uint32_t FreeSpaceRawSize() const;
  enum class SizeCopy { kNone, kRaw, kBoth };
  void AllocateEntry(int entry, SizeCopy copy);
  void StartFreshPlan();
  void LoadForEdit(uint8_t controller, int mode, int option, bool round);

  // Automatic configuration steps (auto_config.cpp, auto_assisted.cpp).
  struct SizeGroup {
    uint32_t size = 0;
    std::vector<uint16_t> slots;
  };
  using SizeGroups = std::vector<SizeGroup>;
  struct PlannedEntry {
    uint32_t raw = 0;
    uint32_t logical = 0;
    int number = -1; // -1: the next logical-drive number
    uint8_t raid = 0;
  };
  static int SparesForDisks(int disks);
  void ChooseSpares(int disk_count);
  SizeGroups GroupBySize() const;
  void AddDriveGroup(const std::vector<uint16_t> &slots);
  void AddDriveGroupsOf(const std::vector<uint16_t> &slots, int size);
  void PlanAutomaticGroups(const SizeGroups &groups, int disk_count, const AutoConfigSettings &settings);
  void AllocateAutomatic(const AutoConfigSettings &settings);
  std::vector<PlannedEntry> PlanAssistedGroups(const SizeGroups &groups, int disk_count,
                                               const AutoConfigSettings &settings, uint32_t drive_count,
                                               uint8_t &raid);
  void AllocateAssisted(std::vector<PlannedEntry> &entries, const AutoConfigSettings &settings,
                        uint32_t drive_count);
  void SaveProposal();

  // What a SharedRead's first read brought: its status and, on the old
  // interface, the image (the model is converted from it on each read).
  struct SharedReadState {
    int depth = 0;
    bool done = false;
    int status = 0;
    std::vector<uint8_t> image;
  };
  bool SharedReadDone() const { return shared_read_.depth > 0 && shared_read_.done; }
  void NoteSharedRead(int status, std::span<const uint8_t> image);

  CServerConnection *connection_;
  const ControllerViewTables *view_;
  SharedReadState shared_read_;
  NewConfigTransport *new_transport_ = nullptr;
  plat::Clock *clock_ = nullptr;
  EngineSettings settings_;

  int firmware_number_ = 0;
  int interface_kind_ = kInterfaceOldBelow300;
  uint8_t setup_controller_ = kNoController;
  uint8_t engine_controller_ = kNoController;
  bool drive_size_file_found_ = false;

  PhysicalDeviceTable devices_{};
  SlotMarks survey_marks_{};
  SlotSizes usable_sizes_{};
  SlotSizes used_sizes_{};
  std::array<ScsiRequestBlock, kMaxSlots> scsi_blocks_{};
  std::array<uint8_t, 3784> data_buffer_{};
  size_t last_scsi_length_ = 0;

  ConfigModel saved_model_;
  LdPlanTable saved_ld_plan_{};
  SpareList saved_spares_{};

  // Scratch of the reads and rebuilds, which run once per group a reload
  // loads: kept between calls rather than allocated and zeroed anew (the
  // sizes are too large for the allocator to keep them at hand).
  std::unique_ptr<ConfigModel> read_scratch_ = std::make_unique<ConfigModel>();
  std::unique_ptr<ArraySet> read_set_ = std::make_unique<ArraySet>();
  std::unique_ptr<ArraySet> edit_set_ = std::make_unique<ArraySet>();
};

// The scratch as if newly made: every entry empty again.
template <class T> T &ResetScratch(T &scratch) {
  std::destroy_at(&scratch);
  return *std::construct_at(&scratch);
}

} // namespace host
