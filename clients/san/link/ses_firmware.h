// Enclosure firmware download: the check of an enclosure firmware file
// (".efi"), the SES enclosures behind the current controller and the
// download of an image to each of them, all through the controller's SCSI
// pass-through (a 32-byte request block, then the data phase under the same
// tag). The SCSI commands are SPC's (INQUIRY, RECEIVE DIAGNOSTIC RESULTS,
// WRITE BUFFER) and SES's diagnostic pages 02h (status) and 08h.
//
// The file (big-endian words): bytes 0-3 "XXXX", 4-5 01h 00h, 12-15 the
// release date as BCD century, year, month, day, 256-263 vendor, 264-279
// product, 280-283 version, 284 = 1; then the 9-byte locator: image offset
// and length (32 bits each) and a final byte 1.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace san {

class CServerConnection;

inline constexpr size_t kSesHeaderSize = 288;
inline constexpr size_t kSesLocatorSize = 9;
inline constexpr size_t kSesChunkSize = 4096;
// The chunk number travels in one byte of WRITE BUFFER (byte 3), so an
// image of more chunks would overwrite its own start.
inline constexpr size_t kSesMaxImage = 256 * kSesChunkSize;
inline constexpr size_t kSesMaxEnclosures = 8;
// Data directions of a pass-through request block.
inline constexpr uint8_t kPassThruFromDevice = 1, kPassThruToDevice = 2;

// What the file check found: ok, the text the dialog shows (the failure,
// or the file's vendor, product, version and date), and the image.
struct SesFileCheck {
  bool ok = false;
  std::string message;
  uint32_t image_offset = 0;
  uint32_t image_length = 0;
  // The image's bytes as they were read at the check (CheckSesFirmwareFile,
  // when ok): these, not the file again, are what a download sends.
  std::vector<uint8_t> image;
};

// CheckSesFirmwareFile: checks the file at path (header, locator, and an
// image that lies inside the file and fits 256 chunks) and reads the image
// from the same open of it ("Cannot read firmware image." when it cannot).
// A file that is no regular file is not waited on: "Cannot open file.".
SesFileCheck CheckSesFirmwareFile(const std::string &path);
// The check over the file's bytes (file_size: the whole file's length);
// the image is not read.
SesFileCheck CheckSesFirmwareBytes(std::span<const uint8_t> head, uint64_t file_size);

// A pass-through request block: channel, target, command-block length,
// direction, byte 4 = 1, the command block at 16.
std::array<uint8_t, 32> MakePassThruRequest(uint8_t channel, uint8_t target, std::span<const uint8_t> cdb,
                                            uint8_t direction);
// WRITE BUFFER, mode 7 (download microcode with offsets, save, activate),
// chunk number in byte 3, length in bytes 6-8.
std::array<uint8_t, 10> WriteBufferCdb(uint32_t chunk, uint32_t length);

// One SES enclosure of the table.
struct SesEnclosureEntry {
  int32_t channel = 0, target = 0; // signed bytes of page 4
  std::string id;                  // '0' + the low four bits of page 08h's byte 1
  std::string vendor, product;     // page 2 bytes 28-35 and 36-51
  std::string version_a = "----", version_b = "----";
  std::array<uint8_t, 4> status_a{}, status_b{}; // status elements of modules A and B
};

// The two list rows of an entry: identifier, vendor, product, version,
// status ("empty" when the element's low four bits are 5).
std::vector<std::array<std::string, 5>> SesEnclosureRows(const SesEnclosureEntry &entry);

// The enclosures' pass-through traffic over a connection. Each step checks
// its result at once: a failed step (a firmware refusal, which the
// connection's error report shows, or a transport or server failure, which
// it has shown already) ends the step, so no later command goes out.
class SesEnclosures {
public:
  explicit SesEnclosures(CServerConnection &connection) : link_(connection) {}

  // DiscoverEnclosures: page 4 of enclosure 1, 2, ... until one fails (the
  // normal end) or the table is full; then page 2, the enclosure id, the
  // module status and the reporting module's version. 0, or the failing
  // step's status (the connection's firmware status, or -1/-2); entries
  // keeps what was found before it.
  int DiscoverEnclosures();
  int ReadEnclosureId(SesEnclosureEntry &entry);
  int ReadModuleStatus(SesEnclosureEntry &entry);
  int ReadModuleVersion(SesEnclosureEntry &entry, std::string &version);
  // DownloadToEnclosure: the image in chunks of 4096 bytes, WRITE BUFFER
  // then the data, then 10 s for the enclosure to take it. 0, or the
  // failing step's status (nothing more is sent).
  int DownloadToEnclosure(const SesEnclosureEntry &entry, std::span<const uint8_t> image);
  // DownloadToAll: every entry in order; the first failure stops. 0 or it.
  int DownloadToAll(std::span<const uint8_t> image);

  std::vector<SesEnclosureEntry> entries;
  int reporting_module = 0; // of the last enclosure read

private:
  // One command and its data phase, both under one tag. 0 or the status.
  int Command(const SesEnclosureEntry &entry, std::span<const uint8_t> cdb, uint8_t direction,
              std::span<uint8_t> in, std::span<const uint8_t> out);
  // 0, or the status that ends the step (the connection's firmware status
  // for a refusal, else result).
  int Check(int result);

  CServerConnection &link_;
};

} // namespace san
