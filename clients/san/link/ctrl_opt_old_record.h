// The 64-byte parameter record of old-interface controllers
// (OldControllerParams, old opcodes 61 read and 60 write) as the classic
// Controller Options dialog and its Advanced, Expert and Fibre
// sub-dialogs read and store it. Each editor owns only its fields; every
// other byte and bit goes back as read. Bytes and bits:
//   0.1 active negation; 0.7 background initialisation disabled;
//   1.0+1.5 automatic rebuild management; 1.2 disconnect on first command
//   disabled; 1.6 operational fault management; 7.0 read ahead; 7.3 super
//   read ahead; 7.4 restrict reassign; 7.5 true verification; 7.6
//   write-through verify; 7.7 left-symmetric RAID 5; 8 rebuild rate;
//   12-17 channel transfer (bits 0,1,3,4 speed code, bit 2 8-bit bus);
//   18 queue limit; 19.0 coalesce; 19.1 elevator; 20 spin-up mode; 21
//   devices between spins; 22, 23 delays; 28.3 wide transfer on host
//   disabled; 29.3-29.6 TUR, invalid LUN CC, no pause, busy on queue
//   full; 36.2 node name retention; 36 bits 4-6 topology; 36.7 SAF-TE UPS
//   disabled; 37.1 reset propagation; 37.2 multi-port reset; 38 MAX IOPs;
//   40 serial usage; 41 serial speed code; 54.0 auto restore; 55.0 force
//   simplex; 55.1 conservative cache; 55.2 present/fault signals; 55.3
//   signal set B; 55 bits 4-7 host bus reset delay; 56.7 simplex no
//   RSTCOM; 57.0 smart large transfers disabled; 57 bits 2-3 frame size;
//   57 bits 4-5 PCI latency; 58-61 hard loop ids (bit 7 enabled).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace san {

class CServerConnection;

using OldControllerParams = std::array<uint8_t, 64>;

inline bool OldBit(const OldControllerParams &r, int byte, int bit) { return (r[size_t(byte)] >> bit) & 1; }
void SetOldBit(OldControllerParams &r, int byte, int bit, bool on);

// ---- Classic dialog (302) ----

// Speed codes of a channel byte (bits 0, 1, 3, 4).
inline constexpr uint8_t kSpeedCodeMask = 0x1B;
inline constexpr uint8_t kEightBitBus = 0x04;
// The six speed radios in dialog order and their codes.
inline constexpr std::array<uint8_t, 6> kClassicSpeedCodes = {0, 2, 1, 3, 8, 16}; // async, 5, 8, 10, 20, 40 MHz
inline constexpr std::array<int, 6> kClassicSpeedMhz = {0, 5, 8, 10, 20, 40};
// Radio index of a channel byte's speed code; -1 for other codes.
int SpeedRadioOf(uint8_t channel_byte);
// The channel byte for a radio index (-1: code 0) and the bus width.
uint8_t ChannelByteOf(int radio, bool eight_bit);
// Rate label number: multiplier (1 for 8-bit, else 2) x 5 for
// asynchronous and 5 MHz, x 8, 10, 20 or 40; 100 for type codes 103 and
// 106-109. -1 for no radio.
int TransferRateOf(int radio, bool eight_bit, int type_code);
// Types whose channel combo, width and speed radios are disabled.
bool ClassicChannelsFixed(int type_code);

struct ClassicOptions {
  bool background_init = false;  // 614 (bit 0.7 clear)
  int rebuild_rate = 0;          // byte 8
  bool auto_rebuild = false;     // 28 (bit 1.0 or 1.5)
  bool read_ahead = false;       // 31 (bit 7.0)
  int spin_mode = 0;             // 1689 index (byte 20)
  int devices_index = 0;         // 1690 index (byte 21 - 1)
  int initial_delay = 6;         // byte 22
  int sequential_delay = 0;      // byte 23
  std::array<uint8_t, 6> channels{}; // bytes 12-17
};
ClassicOptions ReadClassic(const OldControllerParams &r);
// Stores the dialog's fields into a record read afresh. Bits 0.1 (active
// negation) and 1.2 (disconnect on first command), which the dialog
// neither loads nor lets the user change, go back as read.
void StoreClassic(const ClassicOptions &o, OldControllerParams &r);

// ---- Advanced Controller Options (708) ----

struct AdvancedOld {
  int queue_limit = 32; // byte 18: 1-230 (32 for others)
  int iops = 244;       // byte 38: 64-244 (244 for others)
  bool conservative_cache = false; // 722: 55.1
  bool saf_te_ups = false;         // 618: 36.7 clear
  bool restrict_reassign = false;  // 622: 7.4
  bool smart_large = false;        // 626: 57.0 clear
  bool elevator = false;           // 629: 19.1
  bool coalesce = false;           // 634: 19.0
  bool super_read_ahead = false;   // 2150: 7.3
  bool true_verify = false;        // 733: 7.5
  bool write_through_verify = false; // 735: 7.6
  bool fault_management = false;   // 2153: 1.6
  bool no_wide_host = false;       // 730: 28.3
};
AdvancedOld ReadAdvanced(const OldControllerParams &r);
void StoreAdvanced(const AdvancedOld &a, OldControllerParams &r);
bool AdvancedResetNeeded(const OldControllerParams &before, const OldControllerParams &after);

// ---- Expert Controller Options (709) ----

struct ExpertOld {
  bool simplex_no_rstcom = false; // 743: 56.7
  bool force_simplex = false;     // 749: 55.0
  bool reset_propagation = false; // 611: 37.1
  bool multi_port_reset = false;  // 2279: 37.2
  bool auto_restore = false;      // 761: 54.0
  bool left_symmetric = false;    // 2154: 7.7
  bool vendor_tur = false;        // 754: 29.3
  bool no_cc_invalid_lun = false; // 759: 29.4
  bool no_pause = false;          // 757: 29.5
  bool busy_on_full = false;      // 746: 29.6
  bool fault_signals = false;           // 781: 55.2
  int signal_set = 1;             // 1 Set A, 2 Set B (55.3)
  int reset_delay = 0;            // 55 bits 4-7
  int usage = 3;                  // byte 40: 1 Debug, 3 SLP / VT100
  int speed_code = -1;            // byte 41 (-1: no combo selection)
  // Bytes 40 and 41 change only when their radios or combo were used.
  bool usage_chosen = false;
  bool speed_chosen = false;
};
ExpertOld ReadExpert(const OldControllerParams &r);
void StoreExpert(const ExpertOld &e, OldControllerParams &r);
bool ExpertResetNeeded(const OldControllerParams &before, const OldControllerParams &after);

// ---- Fibre Controller Options (710) ----

struct FibreOld {
  bool node_name = false;       // 2155: 36.2
  int latency = 0;              // 834 index: 57 bits 4-5
  int frame = 0;                // 793 index: 57 bits 2-3 (0, 1, else 2)
  bool latency_chosen = false;  // the combos were used
  bool frame_chosen = false;
  std::array<int, 4> ids{};     // 58-61 bits 0-6
  std::array<bool, 4> enabled{}; // 58-61 bit 7
};
FibreOld ReadFibre(const OldControllerParams &r);
void StoreFibre(const FibreOld &f, OldControllerParams &r);
bool FibreResetNeeded(const OldControllerParams &before, const OldControllerParams &after);

// ---- Transfer ----

// ReadOldRecord: opcode 61 for the current controller into record. 0, or
// the read's result (-2 or the controller's status).
int ReadOldRecord(CServerConnection &c, OldControllerParams &record);
// RewriteOldRecord: reads the record again, lets store change its fields
// and writes it (opcode 60, then 73 and the reset offer when reset_rule
// finds a change that needs one). 0, or the failing read's or write's
// result (nothing is written after a failed read).
int RewriteOldRecord(CServerConnection &c, const std::function<void(OldControllerParams &)> &store,
                     const std::function<bool(const OldControllerParams &, const OldControllerParams &)> &reset_rule);

} // namespace san
