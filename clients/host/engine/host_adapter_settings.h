// The stored settings of a plain SCSI host adapter (not an array
// controller): the 1024-byte block that KIVS_HBA_CMD reads and writes, the
// per-target options of the two adapter families it knows, and the rules
// of the host adapter's Controller Options dialog over them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace host {

class CServerConnection;

inline constexpr size_t kHostAdapterBlockSize = 1024;
// Where the block lies in the read reply and the write request.
inline constexpr size_t kHostAdapterBlockAt = 32;
inline constexpr int kAdapterTargets = 16;

// The adapter families by controller type code: 0xC0-0xCF and 0xB0-0xBF.
enum class AdapterFamily { kNone, kC0, kB0 };
AdapterFamily AdapterFamilyOf(int type_code);
// The box of an adapter whose family has no options dialog (type -1: none known).
std::string NoAdapterOptionsText(int type_code);

// Transfer rates of a target, as the dialog's buttons show them.
enum class TargetRate { kNone = -1, kAsynchronous = 0, k5MHz = 1, k10MHz = 2, k20MHz = 3 };

// One target's options as the dialog shows them.
struct TargetOptions {
  TargetRate rate = TargetRate::kNone;
  bool wide = false;
  bool disconnect = false;
  int spin_up = 0; // spin-up combo item: 0 "No Spin up", 1 "Power On Sequential"
};

// The fields the dialog works on, for either family. Family 0xC0: byte 18
// delay/mode, 24 own id, 34 spin-up mask, 38 + t each target's byte (bits
// 0-3 rate code, bit 6 disconnect, bit 7 wide). Family 0xB0: 78 own id, 79
// kept as read, masks at 85 wide, 87 fast, 89 synchronous, 91 disconnect,
// 93 spin-up, 98 ultra, 104 delay/mode. A mask's bit t is bit t % 8 of
// the byte at offset + t / 8. The delay/mode byte: bits 0-3 delay in
// seconds minus 1, bits 4-7 spin-up mode.
struct HostAdapterSettings {
  AdapterFamily family = AdapterFamily::kNone;
  uint8_t own_id = 0;
  uint8_t delay_mode = 0;
  uint8_t byte79 = 0;
  std::array<uint8_t, kAdapterTargets> target_bytes{};
  uint16_t spin_mask = 0, wide_mask = 0, fast_mask = 0, sync_mask = 0, disconnect_mask = 0, ultra_mask = 0;

  static HostAdapterSettings Read(AdapterFamily family, std::span<const uint8_t, kHostAdapterBlockSize> block);
  // The working fields copied into a freshly read block; its other bytes stay.
  void WriteInto(std::span<uint8_t, kHostAdapterBlockSize> block) const;

  TargetOptions Target(int t) const;
  // SetTarget: t's options into the working copy (0xC0: bits 4-5 of its
  // byte stay as read; without a rate, kNone, the rate stays as read).
  void SetTarget(int t, const TargetOptions &options);
  int Delay() const { return (delay_mode & 0x0F) + 1; }
  // The delay (1-16) and the spin-up mode index (0-3; other indexes give 0;
  // kKeepMode keeps the mode bits as read).
  void SetDelayMode(int delay, int mode);
  static constexpr int kKeepMode = -1;
};

inline constexpr int kMinSpinDelay = 1, kMaxSpinDelay = 16;

// The dialog's reads and write, on its own connection.
class HostAdapterOptionsModel {
public:
  HostAdapterOptionsModel(CServerConnection &link, uint8_t controller, AdapterFamily family);

  // Load: the controller's information and the settings block. 0, or -2
  // (either read failed: the caller shows the error and cancels).
  int Load();
  // The target shown first: the lowest id that is not the adapter's own.
  int FirstTarget() const;
  bool IsOwnId(int t) const { return t == settings.own_id; }
  // StoreTarget: the shown controls into target t (0-15 only) and the
  // delay/mode byte; a delay outside 1-16 stores nothing (false): the
  // dialog refuses it first (TypedIntegerRefusal). The spin-up mode is the
  // whole adapter's: it takes the combo's item only when mode_chosen (the
  // user changed the combo), else its bits stay as they are.
  bool StoreTarget(int t, const TargetOptions &options, int delay, bool mode_chosen);
  // Commit: the block read again, the working fields copied in and
  // written. 0; -2 the re-read failed (nothing written); -3 the write failed.
  int Commit();

  HostAdapterSettings settings;

private:
  CServerConnection &link_;
  uint8_t controller_;
};

} // namespace host
