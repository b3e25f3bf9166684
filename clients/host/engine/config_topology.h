// CConfigTopology: the parsed form of one configuration group of the
// current controller: its physical devices, its intermediate (span) and
// logical devices, and which device is a member of which. New-interface
// controllers give it as the group's configuration record stream; for an
// old-interface controller it is built from the connection's logical-drive
// table and the controller view's drive items.
//
// Device numbers: below 0x8000 logical devices, 0x8000-0xBFFF
// intermediate devices, 0xC000 and above physical devices.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace host {

class CServerConnection;
struct ControllerViewTables;

class CTopoPhysicalDevice {
public:
  virtual ~CTopoPhysicalDevice() = default;
  uint32_t m_State = 0; // 1 member, 33 global hot spare, 97 dedicated hot spare
  uint32_t m_Device = 0;
  uint32_t m_Channel = 0;
  uint32_t m_Target = 0;
};

class CTopoRaidDevice {
public:
  virtual ~CTopoRaidDevice() = default;
  bool HasSubDevices() const { return !m_SubDevices.empty(); }
  // A physical member of one of its sub-devices, or one of its own, has
  // the device's number.
  bool ContainsDrive(const CTopoPhysicalDevice &physical) const;

  uint32_t m_Device = 0;
  std::vector<CTopoPhysicalDevice *> m_Physical;  // not owned
  std::vector<CTopoRaidDevice *> m_SubDevices;    // not owned
};

class CConfigTopology {
public:
  // connection: the group reads and the old-interface tables; view: the
  // drive items whose hot spares an old-interface topology lists (none:
  // no hot spares).
  explicit CConfigTopology(CServerConnection &connection, const ControllerViewTables *view = nullptr);
  CConfigTopology(const CConfigTopology &) = delete;
  CConfigTopology &operator=(const CConfigTopology &) = delete;
  virtual ~CConfigTopology();

  void Reset();
  // Rebuilds the topology for a configuration group. 1 built; 0 when the
  // group's records cannot be read or are malformed (the topology is then
  // empty; a malformed stream leaves the connection's third status 1).
  int Load(uint16_t group);
  // The same from what the connection's last configuration read brought
  // (no exchange); 0 as well for a group that read did not bring.
  int LoadFromLastRead(uint16_t group);
  // The new-interface walk over a group's records (without the byte count).
  // 1, or 0 (empty, third status 1) for a record past the end.
  int Parse(std::span<const uint8_t> records);
  int BuildFromOldInterface();

  CTopoPhysicalDevice *FindPhysicalDevice(uint32_t number) const;
  CTopoRaidDevice *FindLogicalDevice(uint32_t number) const;
  CTopoPhysicalDevice *FindPhysicalByAddress(uint32_t channel, uint32_t target) const;
  // The device number of the physical device at the address, or -1.
  int32_t FindDeviceByAddress(uint32_t channel, uint32_t target) const;
  static bool HaveSameMembers(const CTopoRaidDevice &a, const CTopoRaidDevice &b);

  uint32_t m_Spanned = 0;    // the stream held a record of type 12
  uint32_t m_ArrayCount = 0; // distinct disk arrays (new interface)
  std::vector<std::unique_ptr<CTopoPhysicalDevice>> m_PhysicalDevices;
  std::vector<std::unique_ptr<CTopoRaidDevice>> m_RaidDevices; // in stream order

private:
  CTopoPhysicalDevice &AddPhysical(uint32_t state, uint32_t number, uint32_t channel, uint32_t target);
  void CountArrays();

  CServerConnection *connection_;
  const ControllerViewTables *view_;
};

// ReleaseGroup: deletes one configuration group of connection's controller,
// marking the hot spares its drives were as released. 0, -1 when the group
// cannot be read, else ClearConfGroup's failure.
int ReleaseGroup(CServerConnection &connection, uint16_t group);

} // namespace host
