// Debug dump retrieval from a new-interface controller: the dump header,
// the status lines, the block read with its quiet retries, and the whole
// retrieval into a ".rdd" file (the dump's blocks in order, as the
// controller returns them). The dialog (CDebugDumpDlg) only shows the
// lines and asks for the file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace san {

class CServerConnection;

inline constexpr size_t kDumpBlockBytes = 512;
inline constexpr uint32_t kDumpBlocksPerRead = 8;
inline constexpr size_t kDumpTransferBytes = kDumpBlocksPerRead * kDumpBlockBytes; // 4096
// The read position travels in 16 bits: blocks 0-65535.
inline constexpr uint32_t kMaxDumpBlocks = 65536;

// The first block of a dump, little-endian.
struct DumpHeader {
  uint32_t valid_word = 0;   // offset 4: must be 0
  uint32_t code = 0;         // 28
  int32_t major = 0;         // 32: bits 8 and up, arithmetic shift
  int32_t minor = 0;         //     bits 0-7
  char build_letter = 0;     // 36
  uint32_t build_number = 0; // 40
  uint32_t blocks = 0;       // 56: the whole dump, header included
  uint32_t line = 0;         // 92
  std::string file;          // 96: to its NUL, or the block's end
};

// ParseDumpHeader: the fields of a 512-byte header block (the span's size
// is the block's, checked by its type).
DumpHeader ParseDumpHeader(std::span<const uint8_t, kDumpBlockBytes> block);

// The status line of a failed read: by the code's low 15 bits for the
// firmware's known codes, "Unknown error, code 0x%x." otherwise.
std::string DumpErrorLine(uint32_t code);

// ReadDumpBlocks: count blocks from position of the oldest unread dump of
// the connection's current controller (sub-function 4; reading a dump's
// last block counts the dump as read) into buffer (zeroed first): up to 3
// quiet attempts;
// a firmware refusal or a transport failure tries again, a refusal of the
// server ends at once. 0, or the failure's code (the firmware or server
// status, or the transport result).
int ReadDumpBlocks(CServerConnection &connection, uint16_t position, uint8_t count,
                   std::array<uint8_t, kDumpTransferBytes> &buffer);

// UnreadDumpWaits: true when the dump disk's status (sub-function 1, four
// bytes, byte 0 non-zero) says an unread dump waits; it reads no dump
// block, so it counts no dump as read. False when the status cannot be
// read (up to 3 quiet attempts, as ReadDumpBlocks).
bool UnreadDumpWaits(CServerConnection &connection);

// One retrieval: the reads and the status lines through these, the file
// through the C library.
struct DumpRetrieval {
  // 0 with count blocks at position in buffer, else the failure's code.
  std::function<int(uint16_t position, uint8_t count, std::array<uint8_t, kDumpTransferBytes> &buffer)> read;
  // A status line, shown at once.
  std::function<void(const std::string &)> line;
  // True when another unread dump waits (asked after a whole retrieval).
  std::function<bool()> another_waits;
  // The file could not be opened for writing (the dialog's box).
  std::function<void()> open_failed;

  // Retrieve: the oldest unread dump into path. The file is opened first,
  // before any block is read (reading a dump's last block counts it as
  // read): a path that cannot be opened for writing, or that is no regular
  // file (a FIFO, a device, a folder: never waited on, never written),
  // ends with open_failed and nothing read. The room the header takes is
  // reserved before it is read, and the room of the whole dump before its
  // other blocks are: a file system that cannot give it ends the retrieval
  // with "Dump file %s could not be written: %s." (the path and the
  // system's reason) while the dump still waits on the controller. Then
  // the header's lines, the blocks eight at a time written straight to the
  // file, then whether another dump waits (another_waits). A failed header
  // read, a header whose word 4 is set, or a dump past kMaxDumpBlocks
  // ("Dump too large to retrieve, %u blocks.") ends with the path as it
  // was (a file made for it removed). A later failed read shows its line
  // and leaves the blocks written so far; a failed write ends the reads
  // with the line above; a header that counts 0 blocks leaves the header
  // alone in the file. The file ends where the dump does (a longer old
  // file loses its tail). True when the whole dump was written.
  bool Retrieve(const std::string &path);
};

} // namespace san
