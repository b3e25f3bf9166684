// Configuration commands: a group's descriptor list, new groups and
// additions to one, deletions, clearing a group, array expansion, the RAID
// device number of a disk and the state of a configured disk.
#include "sim/cod_config.h"
#include "sim/commands.h"

#include "protocol/bytes.h"

namespace sim {

namespace {

constexpr uint8_t kGrowArray = 1, kDefragment = 4;

// The group's number in bytes 22-23; the list is cut to the length asked
// (the residue says when more follows). A group that does not exist: 0x8002.
void getGroupConfig(CommandContext &c) {
  c.changed = settleConfiguration(c.unit);
  auto list = groupDescriptors(c.unit, mailboxU16(c, 22));
  if (!list) {
    c.status = st::kNoGroup;
    return;
  }
  c.dataIn = std::move(*list);
}

void finish(CommandContext &c, uint16_t status) {
  c.status = status;
  c.changed = status == 0;
}

void createNewConfig(CommandContext &c) { finish(c, createConfiguration(c.unit, c.dataOut)); }
void addNewConfig(CommandContext &c) { finish(c, addConfiguration(c.unit, mailboxU16(c, 16), c.dataOut)); }
void deleteRaidDev(CommandContext &c) { finish(c, deleteRaidDevice(c.unit, mailboxU16(c, 16))); }
// Parameter byte 22 = 1 clears the whole configuration; else the group of
// the device in bytes 16-17.
void clearConf(CommandContext &c) {
  finish(c, c.mailbox[22] == 1 ? clearConfiguration(c.unit) : clearGroup(c.unit, mailboxU16(c, 16)));
}

// The descriptor of the device in bytes 16-17.
void getDevConfig(CommandContext &c) {
  auto descriptor = deviceDescriptor(c.unit, mailboxU16(c, 16));
  if (!descriptor) {
    c.status = cod::st::kNotFound;
    return;
  }
  c.dataIn = std::move(*descriptor);
}
void zova(CommandContext &c) { finish(c, expandDrives(c, mailboxU16(c, 16), c.dataOut)); }
// Action (byte 22) 1 grows the array of the disk in bytes 16-17; 4 packs
// the array of the logical drive in bytes 16-17.
void expandMoveCopy(CommandContext &c) {
  if (c.mailbox[22] == kDefragment) {
    finish(c, defragmentArray(c, mailboxU16(c, 16)));
    return;
  }
  if (c.mailbox[22] != kGrowArray) {
    c.status = cod::st::kBadParameter;
    return;
  }
  finish(c, growArray(c, mailboxU16(c, 16), c.dataOut));
}
void setRaidDevState(CommandContext &c) { finish(c, setRaidDeviceState(c, mailboxU16(c, 16), c.mailbox[22])); }

// Answers the RAID device number of a configured disk (u16, then two zero
// bytes).
void translatePhysDev(CommandContext &c) {
  Address a = mailboxDevice(c);
  settleConfiguration(c.unit);
  const Device *dev = c.unit.device(a);
  if (!dev || groupOfDisk(c.unit, a) < 0) {
    c.status = cod::st::kNotFound;
    return;
  }
  c.dataIn.assign(4, 0);
  proto::put_u16le(c.dataIn.data(), raidDeviceNumber(a));
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 130, "VQRCIOCTL_SETRAIDDEVSTATE", setRaidDevState},
    {CommandKind::NewInterface, 192, "VQRCIOCTL_CREATENEWCONF", createNewConfig},
    {CommandKind::NewInterface, 193, "VQRCIOCTL_DELETERAIDDEV", deleteRaidDev},
    {CommandKind::NewInterface, 196, "VQRCIOCTL_ADDNEWCONF", addNewConfig},
    {CommandKind::NewInterface, 197, "VQRCIOCTL_XLATEPHYSDEVTORAIDDEV", translatePhysDev},
    {CommandKind::NewInterface, 198, "VQRCIOCTL_ZOVA", zova},
    {CommandKind::NewInterface, 199, "VQRCIOCTL_EXPAND_MOVE_COPY", expandMoveCopy},
    {CommandKind::NewInterface, 202, "VQRCIOCTL_CLEARCONF", clearConf},
    {CommandKind::NewInterface, 203, "VQRCIOCTL_GETDEVCONFINFO", getDevConfig},
    {CommandKind::NewInterface, 204, "VQRCIOCTL_GETGROUPCONFINFO", getGroupConfig},
};

} // namespace

std::span<const CommandRow> configCommands() { return kRows; }

} // namespace sim
