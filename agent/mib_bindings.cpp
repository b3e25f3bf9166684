/*
 * Turns lists of object names into rows of name, group, column and handler kind, and writes the
 * last two into the matching nodes of an object tree. A name's place in its group's list is its
 * column number. The rows are built once and shared by later callers. The tree has to be filled by
 * readobjects before binding, and bound again after each reload, since a reload replaces the
 * nodes.
 */
#include "agent/mib_bindings.h"

#include <vector>

namespace agent {

namespace {

struct GroupNames {
  int group;
  std::vector<const char *> names;   // column c is names[c - 1]
};

// Order carries meaning: inserting or removing a name renumbers the ones after it. The positions
// have to agree with kShapes in mib_tables.cpp, which picks string, counter and index columns by
// number. a2FirmwareRevision stands third, for instance, and 3 is among group 2's string columns;
// the first three names of group 4 are its index columns.
const GroupNames kGroups[] = {
    {2,
     {"a2ControllerNumber", "a2OperationalState", "a2FirmwareRevision", "a2ConfiguredChannels",
      "a2ActualChannels", "a2MaximumLogicalDrives", "a2MaximumTargetsPerChannel", "a2MaximumTaggedRequests",
      "a2MaximumDataTransferSizePerIoRequestInK", "a2MaximumConcurrentCommands", "a2RebuildRate",
      "a2LogicalSectorSizeInBytes", "a2PhysicalSectorSizeInBytes", "a2CacheLineSizeInBytes", "a2CacheSizeInMb",
      "a2CacheMemoryType", "a2EpromSizeInKb", "a2BusType", "a2ControllerClass", "a2ControllerModel",
      "a2SystemBusNumber", "a2SlotNumber", "a2InterruptVectorNumber", "a2InterruptMode",
      "a2NumberOfPhysicalDevices", "a2NumberOfPhysicalDevicesOffline", "a2NumberOfLogicalDevices",
      "a2NumberOfLogicalDevicesCritical", "a2NumberOfLogicalDevicesOffline", "a2FaultManagementType",
      "a2ArrayInformation", "a2LogicalDriveReadRequests", "a2DataReadFromLogicalDrivesInMb",
      "a2LogicalDriveWriteRequests", "a2DataWrittenToLogicalDrivesInMb", "a2LogicalDrivesReadCacheHitPercentage",
      "a2PhysicalDriveReadRequests", "a2DataReadFromPhysicalDrivesInMb", "a2PhysicalDriveWriteRequests",
      "a2DataWrittenToPhysicalDrivesInMb", "a2StorageworksCabinetStatusOnChannel0",
      "a2StorageworksCabinetStatusOnChannel1", "a2StorageworksCabinetStatusOnChannel2",
      "a2BatteryBackupUnitStatus", "a2PartnerControllerNumber", "a2WwName", "a2HostControllerNumber",
      "a2HostChannelNumber", "a2HostTargetId"}},
    {3,
     {"a3ControllerNumber", "a3LogicalDriveNumber", "a3OperationalState", "a3RaidLevel", "a3WritePolicy",
      "a3SizeInMb", "a3PhysicalSizeInMb", "a3StripeSizeInBytes", "a3PhysicalDriveMap", "a3ArrayList",
      "a3RaidLevelString"}},
    {4,
     {"a4ControllerNumber", "a4ChannelNumber", "a4TargetId", "a4Lun", "a4OperationalState", "a4VendorId",
      "a4ProductId", "a4ProductRevisionLevel", "a4SizeInMb", "a4DeviceType", "a4SoftErrors", "a4HardErrors",
      "a4ParityErrors", "a4MiscErrors", "a4ArrayList", "a4LogicalDriveList", "a4BusSpeed", "a4BusWidth",
      "a4CommandQueuing", "a4PfaErrors"}},
    {5,
     {"a5ManagementSoftwareRevision", "a5ManagementSoftwareBuildDate", "a5VexilQrcDeviceDriverRevision",
      "a5VexilQrcDeviceDriverBuildDate", "a5KivDriverRevision", "a5KivDriverBuildDate"}},
    {6,
     {"a6ControllerNumber", "a6LogicalDriveNumber", "a6ReadRequests", "a6DataReadInMb", "a6WriteRequests",
      "a6DataWrittenInMb", "a6ReadCacheHitPercentage"}},
    {7,
     {"a7ControllerNumber", "a7ChannelNumber", "a7TargetId", "a7Lun", "a7ReadRequests", "a7DataReadInMb",
      "a7WriteRequests", "a7DataWrittenInMb"}},
    {8,
     {"a8ControllerNumber", "a8ChannelNumber", "a8CabinetNumber", "a8TargetId", "a8Lun", "a8CabinetType",
      "a8NumberOfFans", "a8NumberOfPowerSupplyUnits", "a8NumberOfHeatSensors", "a8NumberOfDriveSlots",
      "a8NumberOfDoorLocks", "a8NumberOfSpeakers", "a8NumberOfFansCritical", "a8NumberOfPowerSupplyUnitsCritical",
      "a8NumberOfHeatSensorsCritical", "a8NumberOfFansFailed", "a8NumberOfPowerSupplyUnitsFailed",
      "a8NumberOfHeatSensorsFailed"}},
    {9,
     {"a9EventTableIndex", "a9EventCode", "a9EventTimeStamp", "a9ControllerNumber", "a9ChannelNumber",
      "a9TargetId", "a9Lun", "a9LogicalDriveNumber", "a9FmtCabinetNumber", "a9FanUnitNumber",
      "a9PowerSupplyUnitNumber", "a9HeatSensorUnitNumber", "a9EnclosureUnitNumber"}},
    {10,
     {"a10ControllerNumber", "a10OperationalState", "a10BatteryType", "a10CurrentPowerInHours",
      "a10MaximumPowerInHours", "a10ThresholdValueInHours", "a10ChargeLevelInPercentage", "a10Version",
      "a10OperationalStateString"}},
};

std::vector<MibBinding> build_bindings() {
  std::vector<MibBinding> rows;
  for (const GroupNames &group : kGroups) {
    // Group 5 has no index columns, and the handlers divide on that: the table handler refuses a
    // table without any, the scalar handler one that has some.
    HandlerKind kind = group.group == 5 ? HandlerKind::scalar : HandlerKind::table;
    int column = 1;
    // The row keeps the pointer, not a copy, which holds because the names are string literals.
    // a3RaidLevel, fourth in group 3, gets column 4 and the table handler.
    for (const char *name : group.names) rows.push_back({name, group.group, column++, kind});
  }
  return rows;
}

} // namespace

std::span<const MibBinding> mib_bindings() {
  // Built on the first call and not changed afterwards, so returned spans stay valid. That call
  // must come after kGroups is initialised, as the list is not rebuilt.
  static const std::vector<MibBinding> rows = build_bindings();
  return rows;
}

void bind_mib_objects(ObjectTree &tree) {
  for (const MibBinding &row : mib_bindings()) {
    ObjectNode *node = tree.text2obj(row.name);
    if (!node) continue;
    // The handlers check this number against 1 to the column count, then use it less one as an
    // index into the table's columns.
    node->column = row.column;
    node->handler = row.handler;
  }
}

} // namespace agent
