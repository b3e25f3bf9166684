// The parameter record of an array controller on the old interface (64
// bytes, read with opcode 61 and written with opcode 60 at byte 32 of the
// message), its per-channel SCSI options, the cluster settings (opcode
// 104), and the rules of the Controller Options dialog for such
// controllers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace host {

class CServerConnection;

inline constexpr size_t kOldParamSize = 64;
inline constexpr size_t kOldParamAt = 32; // in the read reply and the write request
// Bytes the configuration commit sets for the stripe size.
inline constexpr size_t kOldParamStripeUnit = 6, kOldParamCacheMultiple = 10, kOldParamStripeMultiple = 11;
// The record has one SCSI byte per channel at 12 + channel; bytes 20-23
// follow, so at most 8 channels are edited whatever the controller reports.
inline constexpr int kOldParamChannels = 8;

// The record, little-endian; every byte the dialog does not edit goes back
// as read.
struct OldControllerParams {
  std::array<uint8_t, kOldParamSize> bytes{};

  static OldControllerParams Decode(std::span<const uint8_t, kOldParamSize> from);
  void Encode(std::span<uint8_t, kOldParamSize> to) const;

  bool Bit(size_t byte, int bit) const { return (bytes[byte] >> bit) & 1; }
  void SetBit(size_t byte, int bit, bool on);

  bool BatteryBackup() const { return Bit(0, 0); }
  bool ActiveNegation() const { return Bit(0, 1); }
  bool StorageWorks() const { return Bit(1, 0); }
  bool DisconnectOnFirstCommand() const { return Bit(1, 2); }
  // Either of bits 5-6 reads as on; both are written.
  bool AutomaticRebuild() const { return (bytes[1] & 0x60) != 0; }
  void SetAutomaticRebuild(bool on);
  bool ReadAhead() const { return Bit(7, 0); }
  uint8_t RebuildRate() const { return bytes[8]; }
  uint8_t Channel(int c) const { return c >= 0 && c < kOldParamChannels ? bytes[12 + size_t(c)] : 0; }
  void SetChannel(int c, uint8_t value);
  uint8_t DevicesPerSpin() const { return bytes[21]; }
  uint8_t SpinDelay() const { return bytes[22]; }
};

// The channel's transfer-rate buttons (ids 66, 40, 12, 44, 1656, 708).
enum class ChannelRate { k10MHz, k8MHz, k5MHz, k20MHz, kAsynchronous, k40MHz, kNone };

// What the dialog shows for one channel byte.
struct ChannelShown {
  ChannelRate rate = ChannelRate::kAsynchronous;
  bool narrow = true;
  bool tagged = false;
  bool wide_enabled = true;   // "16 Bit"
  bool rate20_enabled = true; // "20 MHz"
  bool rate40_enabled = true; // "40 MHz"
};

// The controller's SCSI capability byte: bits 0-1 wide possible, bits
// 2-3 the rate class (0, 4, 8 or 12).
inline bool WidePossible(uint8_t capability) { return (capability & 0x03) != 0; }
inline int RateClass(uint8_t capability) { return capability & 0x0C; }

ChannelShown ShowChannel(uint8_t channel_byte, uint8_t capability, uint8_t bus_type);
// The channel byte of the chosen controls (other bits are not kept).
uint8_t StoreChannel(ChannelRate rate, bool narrow, bool tagged);
// The transfer rate text's value in MB/s.
int TransferRateMBs(ChannelRate rate, bool narrow);

// The 250-byte cluster settings: u32 at 0 clustering on; three entries of
// u32 host id and u32 enabled from byte 4.
inline constexpr size_t kClusterSettingsSize = 250;
inline constexpr int kClusterEntries = 3;
inline constexpr int kClusterOffHostId = 7;
struct ClusterSettings {
  bool enabled = false;
  uint32_t host_id = 0; // the first entry's
  static ClusterSettings Decode(std::span<const uint8_t, kClusterSettingsSize> from);
  // A zeroed block with all three entries alike (host id 7 when off).
  void Encode(std::span<uint8_t, kClusterSettingsSize> to) const;
};

// The controller feature block's byte 124 (opcode 28, 128 bytes).
inline constexpr size_t kFeatureBlockSize = 128, kFeatureByte = 124;
inline constexpr uint8_t kFeatureClustering = 0x01, kFeatureBackgroundInit = 0x08;
// Old-interface opcodes the dialog sends.
inline constexpr uint8_t kOpFeatures = 28, kOpBackgroundInit = 43, kOpCluster = 104;
inline constexpr uint8_t kBackgroundInitParameter = 35;

} // namespace host
