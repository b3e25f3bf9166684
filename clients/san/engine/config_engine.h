// ConfigEngine: rukcl's configuration engine for the controller the user
// works on. It holds the configuration as read (as-read), the one being
// edited (working), the copy taken at the last read (saved) and the
// result of an automatic configuration; the disk arrays that the pages
// build from drive groups or that are rebuilt from a configuration; the
// planned logical drives, drive groups and hot spares; and the device
// tables. It reaches a controller only through its ControllerPort.
//
// The application owns one engine; dialogs borrow it. It runs on the
// user-interface thread only and takes no locks. Sizes are 32-bit counts
// of the engine's blocks (512 bytes; one MB is 2048 blocks). Operations
// return 0 for success and 1 for failure unless they say otherwise.
//
// The operations live by subject: engine start, controller load and edit
// load in engine_state.cpp; the rebuild of arrays from a configuration in
// array_rebuild.cpp; arrays from drive groups, the free area and the
// allocation in array_planning.cpp; the planned logical-drive table and
// the model's device entries in plan_entries.cpp; automatic configuration
// in auto_config.cpp and free_space_plan.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "clients/common/engine/config_snapshot.h"
#include "clients/common/engine/drive_extents.h"
#include "clients/san/engine/config_images.h"
#include "clients/san/engine/config_model.h"
#include "clients/san/engine/controller_port.h"
#include "clients/san/engine/engine_types.h"
#include "clients/san/engine/lun_map_image.h"

namespace san {

// A scratch image of the working state that LoadConfigurationForEdit
// builds and then copies into the engine. Every array-map entry starts at
// kNoArray.
struct EngineSnapshot {
  ArrayPlan plan;
  std::array<uint8_t, kMaxDevices> usage{};
  ArrayMap map{};
  std::array<uint32_t, kMaxDevices> used_size{};
  DeviceRecordTable records{};
  ConfigModel model;
};

// WriteConfiguration of an old controller without a configuration read
// first: nothing is sent.
inline constexpr int kStatusNoImage = -2;

// One of the 42 old command records of BuildOldCommandRecord.
using OldCommandBytes = std::array<uint8_t, 20>;
inline constexpr size_t kOldCommandRecords = 42;

// The drive-size file's size in MB for the 16-character model name at
// path; 0 when the file is missing or gives none.
uint32_t ReadDriveSizeEntry(const std::string &path, const std::array<char, 16> &model);
// The value with its four bytes reversed.
uint32_t ByteSwap32(uint32_t value);
// (value >> 16) << 28 | (value & 0xFFFF).
uint32_t FoldAddress(uint32_t value);

// Modes of LoadConfigurationForEdit.
inline constexpr int kEditNewOnRead = 0;  // take the configuration as read
inline constexpr int kEditReread = 1;     // read again, keep what is configured
inline constexpr int kEditKeepWorking = 2; // keep the working model

class ConfigEngine {
public:
  explicit ConfigEngine(ControllerPort &port);
  ConfigEngine(const ConfigEngine &) = delete;
  ConfigEngine &operator=(const ConfigEngine &) = delete;

  // ---- Inputs from the controller window, the settings and the wizard ----

  void SetEngineLimits(const EngineLimits &limits) { limits_ = limits; }
  const EngineLimits &Limits() const { return limits_; }
  void SetSettings(const EngineSettings &settings) { settings_ = settings; }
  const EngineSettings &Settings() const { return settings_; }
  WizardState &Wizard() { return wizard_; }
  // The controller window's device list (the first records.size() indices,
  // the rest absent). 0, or 1 for more than kMaxDevices records (nothing
  // taken).
  int SetControllerDevices(std::span<const DeviceRecord> records);
  const DeviceRecordTable &ControllerDevices() const { return *window_devices_; }

  // ---- Engine start and controller load ----

  // Stores the current controller's firmware number and controller kind.
  void SetCurrentController(uint16_t firmware_number, uint8_t controller_kind);
  uint16_t GetEngineFirmwareNumber() const { return firmware_number_; }
  uint8_t GetControllerKind() const { return controller_kind_; }
  // Starts the engine for a controller: block size 512, tables reset,
  // controller list, then the controller's state. 0, or 1 when the
  // controller list cannot be read or the controller has no targets per
  // channel (the engine stays reset).
  int InitConfigurationEngine(uint8_t controller);
  void LoadCurrentControllerState();
  void LoadControllerState(uint8_t controller);
  // The server's controller count (0 on failure); fills ControllerGeometry.
  int LoadControllerList();
  // 0, or the number of failed steps (1 or 2).
  int ProbeControllerFirmware(uint8_t controller);
  void ImportDeviceTable(uint8_t controller);

  // ---- The as-read state ----

  // Reads the controller's configuration into the as-read state: the
  // connection's tables (new interface) or the family's image (command
  // 97). 0; else the failure status (kStatusNoConfiguration forgets the
  // as-read configuration, another failure does so when clear_on_failure
  // is 1), or 1 for a configuration that does not fit the image or the
  // controller's tables. Nothing of a failed read is kept.
  int ReadConfiguration(uint8_t controller, int clear_on_failure);
  // Reads what the controller holds into held alone: the as-read and
  // working states stay as they are (a plan's controller checked before it
  // is written). 0; else the failure status (kStatusNoConfiguration leaves
  // held empty), or 1 for a configuration that does not fit.
  int ReadHeld(uint8_t controller, ConfigModel &held);
  void ResetEngineTables(bool full);
  void BuildAsReadState();
  void BuildSnapshotFromModel(EngineSnapshot &snapshot, uint8_t controller);
  void ClearAsReadState(uint8_t state_code);
  void RestoreAsReadState();
  // Prepares the working state for the pages (kEditNewOnRead, kEditReread,
  // kEditKeepWorking).
  void LoadConfigurationForEdit(uint8_t controller, int mode);

  // ---- Controller commands, images and the configuration write ----

  // One old-interface command for the current controller; opcode 4 sends
  // the 88-byte SCSI block in buffer (its data in the engine's SCSI buffer,
  // its status and sense back into buffer). 0 or the failure status.
  int IssueControllerCommand(uint8_t opcode, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4,
                             std::span<uint8_t> buffer);
  // The image of the last successful read (24,576 bytes, the family's
  // length used).
  std::span<uint8_t> GetConfigImageBuffer() { return image_; }
  bool HasConfigImage() const { return image_valid_; }
  // The image layout of the current controller kind.
  const ImageLayout &Layout() const;
  // Before a commit of the pages: clears and writes the image once when the
  // chosen stripe size differs from the image's, or for an opened
  // configuration, keeping the image as read for the commit. 1 when the
  // stripe size changes, else 0 (also without a read's image, when nothing
  // is written). Nothing is cleared when the working model has more
  // logical drives than an image carries: the commit refuses it.
  int PrepareStripeSizeChange(std::span<uint8_t> image);
  // Writes the working model: the connection's configuration write
  // (parameter block first when the topology changes) or the image. 0;
  // kStatusNoImage; 0x107 for more than 8 logical drives on an image
  // (shown, nothing sent); else the write's status. When an image write
  // fails after PrepareStripeSizeChange cleared the controller, the image
  // as read is written back; LastWriteRestore says whether it is there.
  int WriteConfiguration(int flag);
  // A commit that stops before WriteConfiguration (its LUN map refused)
  // after PrepareStripeSizeChange cleared the controller: the image as read
  // goes back. kUntouched when nothing was cleared; kRestored; kLost when
  // the controller refused it too.
  common::SnapshotRestore WriteBackClearedImage();
  common::SnapshotRestore LastWriteRestore() const { return last_restore_; }
  // The connection's new-interface write reports what it restored.
  void NoteWriteRestore(common::SnapshotRestore restore) { last_restore_ = restore; }
  // Up to 3 tries 1 s apart, then the error box. 0 or the last status.
  int SendConfigImage(uint32_t length, int flag);
  // Finalises the model's devices and write-back flags, then writes.
  int CommitConfiguration(int flag);
  int IsConfigurationModified() const;

  // ---- Drive operations ----

  // 0 with the record filled from INQUIRY, else 1.
  int InquireDevice(uint16_t device, uint8_t controller);
  // 0 with the size stored from READ CAPACITY(10); 1 on failure or another
  // block length (display kind 9).
  int ReadDeviceCapacity(uint16_t device, uint8_t controller);
  // 0 usable; 1 unusable (the device becomes absent, display kind 1).
  int ProbeDevice(uint16_t device, uint8_t as_read_state, uint8_t controller);
  // 1 when the command reached the drive, 0 otherwise.
  int TestUnitReady(uint16_t device, uint8_t controller);
  int QueryFormatStatus(uint16_t device, uint8_t controller);
  // 0 with the percent of a running format; 1 when none is reported.
  int GetFormatProgress(uint8_t controller, uint16_t device, int &percent);
  // MODE SENSE, MODE SELECT when the block length differs, FORMAT UNIT. 0
  // when the format was accepted, else 1.
  int FormatPhysicalDrive(uint16_t device);
  // The drive-size file's size in MB for the device's model, 0 for none.
  uint32_t ReadDriveSizeFile(uint16_t device) const;
  // Adds the device as a hot spare: through the image on old controllers,
  // with its own hot-spare record on new-interface ones. 0 (written, or the
  // configuration already describes it), 1 (read or write failed).
  int MakeHotSpare(uint8_t controller, uint16_t device, uint32_t size);
  // Sets write-back of every logical drive from the planned entries (all),
  // or of one: through the image on old controllers, in each drive's
  // logical-device parameters on new-interface ones. The read's failure,
  // else the write's result (new interface: the first failing drive's).
  int SetWriteCachePolicy(uint8_t controller, bool all, int number, bool write_back);
  // 1 when an arm-0 extent is not a multiple of the page's stripe.
  int CheckExtentSizeAlignment(const ConfigModel &model, std::span<const uint8_t, 64> page) const;
  void BuildOldCommandRecord(uint8_t opcode, uint8_t b1, uint8_t b2, uint32_t block_value, uint8_t count,
                             uint32_t value, int index);
  const std::array<OldCommandBytes, kOldCommandRecords> &OldCommandRecords() const { return old_records_; }
  ScsiBlock &ScsiBlockOf(uint16_t device) { return scsi_blocks_[device < kMaxDevices ? device : 0]; }
  std::span<uint8_t> ScsiData() { return scsi_data_; }

  // ---- Drive sizes ----

  // size less the controller's reserve, rounded down to whole MB; 0 for a
  // drive smaller than its reserve.
  uint32_t ApplyDriveReserve(uint32_t size) const;
  // ApplyDriveReserve, capped by the drive-size file's size for the model.
  uint32_t GetUsableDriveSize(uint16_t device, uint32_t size);
  uint32_t BlockSize() const { return block_size_; }
  int BlockShift() const { return block_shift_; }
  uint32_t MaxLogicalDriveMb() const { return max_logical_drive_mb_; }
  void LoadTestGeometry();

  // ---- Disk arrays from drive groups (Disk Arrays page) ----

  void ReapplyDiskArrays(uint8_t controller);
  void ResetDiskArrays(uint8_t controller);
  void AddDriveGroupArrays();
  void RefreshHotSpareMarks();
  // 0, or 1 when the group has more than 16 drives or a device outside the
  // controller (no array is made).
  int AddArrayFromDriveGroup();
  // 0, or -1 when the list holds 16 drives already.
  int AddDriveToNewArray(uint16_t device);
  // 0, or -1 when the order list is full or the device is in no array.
  int AppendArrayToOrderList(uint16_t device);

  // ---- Free area and allocation ----

  void ComputeFreeArea();
  void SetAllowedRaidCodes(int drive_count);
  // 0, or 1 when nothing was allocated.
  int AllocateLogicalDrive(uint8_t raid, uint32_t size, int write_back, uint32_t number);
  void ComputeFreeAreaAfterLastDrive();

  // ---- Planned logical drives (Logical Drives page) ----

  void ResetLogicalDrivePlan();
  void ApplyLogicalDrivePlan(int entry);
  void PlanLogicalDriveEntry(int entry);
  void UpdateLogicalDrivePlan(int entry);
  void ReplanLogicalDrives(int count);
  // 1 when the count was decremented, 0 when it was already 0.
  int RemoveLogicalDriveEntry(int index);
  void ApplyWriteBackFlags();
  void FinaliseModelDevices(int flag);
  uint32_t SumExtentsOnDrive(uint8_t channel, uint8_t target, bool &found) const;

  // ---- Queries ----

  uint32_t GetUnusedDriveCapacity() const;
  int CountUnusedDrives();
  int GetUnusedDriveCount() const { return unused_drive_count_; }
  uint32_t GetFreeSize() const { return working_->free.size; }
  // The drive count of the current free area, which the pages show.
  int EngineFreeSpaceMembers() const { return working_->free.drive_count; }
  uint32_t GetPlannedRawTotal() const { return planned_raw_; }
  uint32_t GetPlannedUsableTotal() const { return planned_usable_; }
  uint32_t SumArrayCapacities();
  int IsDeviceUsageClear() const;
  int IsArrayInOrderList(uint16_t device) const;
  int IsNotSpare(uint16_t device) const;

  // ---- Automatic configuration ----

  // Allocation unit in blocks: selector 0 by the parameter page's stripe
  // code (128 below 3, else 2048), 1 the code x 16 (128 up to 2), else 2048.
  uint32_t GetAllocationUnit(int selector) const;
  void BuildAutomaticConfiguration(uint8_t controller, uint32_t spare_flag, int type,
                                   const AutoConfigOptions &options, uint32_t size_or_flag);
  uint32_t GetAutoConfigCapacity() const { return auto_capacity_; }
  int GetAutoSpareCount() const { return auto_spare_count_; }
  // 1 when the request was met in the free space, 0 when new arrays are needed.
  int PlanAddInFreeSpace(uint8_t controller, uint32_t size, uint32_t percentage, uint32_t &count,
                         uint8_t write_back, uint8_t raid, uint32_t spare_flag);
  void MergeAutoPlan(uint8_t controller);
  // 0, or 1 when fewer than 3 disks fit.
  int BuildSingleParityArray(uint8_t raid, uint8_t write_back);

  // ---- State the pages and the transport share ----

  ConfigModel &WorkingModel() { return *working_model_; }
  ConfigModel &AsReadModel() { return *as_read_model_; }
  ConfigModel &SavedModel() { return *saved_model_; }
  ConfigModel &AutoModel() { return *auto_model_; }
  LogicalDriveTable &LogicalDriveEntries() { return entries_; }
  LogicalDriveTable &AutoLogicalDriveEntries() { return auto_entries_; }
  DriveGroupList &DriveGroups() { return groups_; }
  DriveGroupList &SavedDriveGroups() { return saved_groups_; }
  SpareList &Spares() { return spares_; }
  SpareList &SavedSpares() { return saved_spares_; }
  // The spare list's sizes (blocks) and their count, as the pages store them.
  std::array<uint32_t, kMaxSpares> &SpareSizes() { return spare_sizes_; }
  int &SpareSizeCount() { return spare_size_count_; }
  DeviceTables &Devices() { return *devices_; }
  ArrayPlan &Working() { return *working_; }
  ArrayPlan &AsRead() { return *as_read_; }
  const std::array<uint8_t, kRaidCodeCount> &AreaAllowedRaid() const { return area_allowed_raid_; }
  const std::array<uint8_t, kSlotFlagCount> &SlotFlags() const { return slot_flags_; }
  std::array<ControllerGeometry, kMaxControllers> &Geometry() { return geometry_; }
  // The controller's 64-byte parameter page (byte 6: the stripe-size code).
  std::array<uint8_t, 64> &ParameterPage() { return parameter_page_; }
  uint8_t CurrentController() const { return current_controller_; }
  int AutoConfigurationFlag() const { return auto_flag_; }
  // The LUN maps of the pages and the configuration files, and the
  // buffers an opened configuration file fills for its apply.
  LunMaps &LunMapState() { return *lun_maps_; }
  ConfigFileBuffers &FileBuffers() { return *file_buffers_; }
  const ConfigFileBuffers &FileBuffers() const { return *file_buffers_; }
  // True when every extent lies inside its drive (a present disk of the
  // controller window's device list, at most its size) and none shares a
  // block with another on its drive.
  bool ExtentsFitDrives(std::span<const common::DriveExtent> extents) const;

private:
  // Devices of the current controller: channels x targets, at most kMaxDevices.
  int DeviceLimit() const;
  bool IsFsi() const { return controller_kind_ == kKindFsi; }
  uint16_t DeviceIndex(uint8_t channel, uint8_t target) const;
  bool IsPresentDisk(uint16_t device) const;
  // The device is a hot spare of the controller, as the controller window
  // read it.
  bool IsControllerSpare(int device) const;
  // The firmware word of a controller of the server (0 when unknown).
  uint16_t FirmwareWordOf(uint8_t controller) const;
  // Rounds down to whole MB.
  uint32_t RoundDownToMb(uint32_t size) const;
  void SetBlockSize(uint32_t size);
  // The image as read written to the controller, up to kWriteTries times:
  // 0 or the last status.
  int WriteImageBack(const std::vector<uint8_t> &as_read);

  // The model's structure fits the tables and the controller's geometry,
  // no two of its extents share blocks of one drive, and its arrays fit the
  // array-state table.
  bool ModelFitsController(const ConfigModel &model) const;
  // The read of ReadConfiguration and ReadHeld: the model (and an older
  // controller's image) as the controller holds them.
  int ReadInto(uint8_t controller, ConfigModel &model, std::vector<uint8_t> &image);
  // A SCSI block for the device through IssueControllerCommand.
  int SendScsi(uint16_t device, ScsiBlock &block);

  // Rebuilds plan's arrays, free area and size pairs, map and used sizes
  // from model, with member capacities from records. false when the arrays
  // would not fit the table (the first kMaxArrays are kept).
  bool RebuildArrays(const ConfigModel &model, const DeviceRecordTable &records, ArrayPlan &plan,
                     ArrayMap &map, std::array<uint32_t, kMaxDevices> &used_size) const;
  // Free size 0, the next free area, planned totals 0.
  void StartPlanOnNewArrays();
  void PrepareEntry(int entry);
  // Allocates a planned entry; it takes the stored size pair, or sizes 0
  // when nothing was allocated (1). The planned totals grow by the pair.
  int AllocateEntry(LogicalDriveEntry &planned);
  void AddToPlannedTotals(const SizePair &pair);
  bool PlaceSpan(uint32_t raw, uint8_t drive_count, ConfigLogicalDrive &drive);
  bool PlaceSpannedExtents(uint32_t raw, uint8_t drive_count, ConfigLogicalDrive &drive);

  // Automatic configuration steps.
  struct DiskClass {
    uint32_t size = 0;
    std::vector<uint16_t> devices;
  };
  void ChooseAutoSpares(int disk_count);
  std::vector<DiskClass> SortDisksIntoClasses() const;
  void PlanJbodPerDisk(const AutoConfigOptions &options, uint32_t disk_total);
  void PlanAutomaticGroups(const std::vector<DiskClass> &classes, int disk_count,
                           const AutoConfigOptions &options, int type);
  void PlanAssistedGroups(const std::vector<DiskClass> &classes, int disk_count,
                          const AutoConfigOptions &options, int count);
  void AllocateAssistedEntries();
  void AddDriveGroup(const std::vector<uint16_t> &devices);
  void ClearWorkingArrays();
  uint32_t AutoNumberBase() const;

  ControllerPort &port_;
  EngineLimits limits_;
  EngineSettings settings_;
  WizardState wizard_;

  uint16_t firmware_number_ = 0;
  uint8_t controller_kind_ = kKindOld;
  uint8_t engine_controller_ = 0;
  uint8_t current_controller_ = kNoController;
  uint32_t block_size_ = 512;
  int block_shift_ = 11;
  uint32_t max_logical_drive_mb_ = 32768;
  std::array<ControllerGeometry, kMaxControllers> geometry_{};
  std::array<uint8_t, 64> parameter_page_{};
  std::array<uint8_t, 128> firmware_report_{}; // reply of old command 28
  std::vector<uint8_t> image_ = std::vector<uint8_t>(kImageBufferSize);
  bool image_valid_ = false;  // image_ holds the last successful read's image
  bool stripe_change_ = false;
  // The image as read, kept while PrepareStripeSizeChange's clear awaits
  // the commit (empty otherwise).
  std::vector<uint8_t> cleared_image_;
  common::SnapshotRestore last_restore_ = common::SnapshotRestore::kUntouched;
  std::vector<uint8_t> scsi_data_ = std::vector<uint8_t>(256); // data of the SCSI commands
  std::vector<ScsiBlock> scsi_blocks_ = std::vector<ScsiBlock>(kMaxDevices);
  std::array<OldCommandBytes, kOldCommandRecords> old_records_{};

  std::unique_ptr<DeviceRecordTable> window_devices_;
  std::unique_ptr<DeviceTables> devices_;
  std::unique_ptr<ConfigModel> working_model_, as_read_model_, saved_model_, auto_model_;
  std::unique_ptr<ArrayPlan> working_, as_read_;
  std::unique_ptr<LunMaps> lun_maps_ = std::make_unique<LunMaps>();
  std::unique_ptr<ConfigFileBuffers> file_buffers_ = std::make_unique<ConfigFileBuffers>();

  LogicalDriveTable entries_{};
  LogicalDriveTable auto_entries_{};
  DriveGroupList groups_{};
  DriveGroupList saved_groups_{};
  SpareList spares_{};
  SpareList saved_spares_{};
  std::array<uint32_t, kMaxSpares> spare_sizes_{};
  int spare_size_count_ = 0;

  std::array<uint8_t, kRaidCodeCount> area_allowed_raid_{};
  std::array<uint8_t, kSlotFlagCount> slot_flags_{};
  uint32_t planned_raw_ = 0;
  uint32_t planned_usable_ = 0;
  int unused_drive_count_ = 0;

  // The array being built from a drive group.
  struct NewArrayList {
    int count = 0;
    std::array<uint16_t, kMaxSlots> devices{};
    uint32_t smallest = 0;
  } new_array_;

  uint32_t auto_capacity_ = 0;
  int auto_spare_count_ = 0;
  int saved_auto_spare_count_ = 0;
  int auto_flag_ = 1; // 0 while an automatic configuration runs
};

} // namespace san
