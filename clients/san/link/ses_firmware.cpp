/*
 * Checks an enclosure firmware file, finds the enclosures behind a server connection and sends
 * them the image in chunks. Device commands go through Command, which sends a pass-through request
 * and then moves the data under the same tag. DiscoverEnclosures must run before DownloadToAll,
 * which works through the entries it filled. Nonzero results stop the work and go up to the
 * caller, except that a failed page 4 read simply ends discovery.
 */
#include "clients/san/link/ses_firmware.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "clients/platform/bounded_read.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"

namespace san {
namespace {

constexpr size_t kPage4Size = 256, kPage2Size = 256, kDiagnosticSize = 100, kVpdVersionSize = 20;
constexpr uint32_t kEnclosureSettleMs = 10000;
constexpr uint8_t kModuleReports = 0x01; // byte 2 of a module's status element
constexpr uint8_t kModuleNotInstalled = 5; // SES element status code

// RECEIVE DIAGNOSTIC RESULTS (SPC 1Ch) of page 08h and 02h, allocation 100;
// INQUIRY (SPC 12h) of vital product data page 03h, allocation 20.
constexpr std::array<uint8_t, 6> kReadIdCdb = {0x1C, 0x01, 0x08, 0x00, 0x64, 0x00};
constexpr std::array<uint8_t, 6> kReadStatusCdb = {0x1C, 0x01, 0x02, 0x00, 0x64, 0x00};
constexpr std::array<uint8_t, 6> kReadVersionCdb = {0x12, 0x01, 0x03, 0x00, 0x14, 0x00};

// Cuts at the first zero byte; without one, find gives npos and the whole field is kept.
std::string Text(std::span<const uint8_t> bytes) {
  std::string s(bytes.begin(), bytes.end());
  return s.substr(0, s.find('\0'));
}

// One decimal digit per half byte: 0x19 gives "19".
std::string Bcd(uint8_t b) { return {char('0' + (b >> 4)), char('0' + (b & 0x0F))}; }

SesFileCheck Fail(const char *text) {
  SesFileCheck c;
  c.message = text;
  return c;
}

} // namespace

SesFileCheck CheckSesFirmwareBytes(std::span<const uint8_t> head, uint64_t file_size) {
  // Each size test comes before the bytes it covers are read, so a short file ends in a message
  // and not in a read past the end.
  if (head.size() < kSesHeaderSize) return Fail("Cannot read firmware image file header.");
  if (std::memcmp(head.data(), "XXXX", 4) != 0 || head[4] != 0x01 || head[5] != 0x00 || head[284] != 1)
    return Fail("Illegal file header format.");
  if (head.size() < kSesHeaderSize + kSesLocatorSize) return Fail("Cannot read firmware file header.");
  const uint8_t *locator = &head[kSesHeaderSize];
  if (locator[8] != 1) return Fail("Illegal firmware header format.");
  SesFileCheck c;
  c.image_offset = proto::get_u32be(locator);
  // Offset and length are big-endian words from the file. The offset is compared with the file
  // size before the subtraction below, which therefore cannot wrap: in a 1000-byte file, offset
  // 900 allows at most 100 bytes.
  c.image_length = proto::get_u32be(locator + 4);
  // The locator decides what is read and sent: the image must lie inside
  // the file and fit the chunk numbers WRITE BUFFER can carry.
  if (c.image_length == 0 || c.image_length > kSesMaxImage || c.image_offset > file_size ||
      c.image_length > file_size - c.image_offset)
    return Fail("Illegal firmware header format.");
  c.ok = true;
  // On success the message describes the image. Date bytes 20 01 03 15 in hexadecimal show as
  // 2001-03-15.
  c.message = "Vendor  : " + std::string(head.begin() + 256, head.begin() + 264) + "\r\n" +
              "Product : " + std::string(head.begin() + 264, head.begin() + 280) + "\r\n" +
              "Version : " + std::string(head.begin() + 280, head.begin() + 284) + "\r\n" +
              "Date    : " + Bcd(head[12]) + Bcd(head[13]) + "-" + Bcd(head[14]) + "-" + Bcd(head[15]);
  return c;
}

SesFileCheck CheckSesFirmwareFile(const std::string &path) {
  // The header and the image from one open of the file: what the locator
  // points at is read from the file that was checked, once, and these
  // bytes are what a download sends.
  const int fd = plat::OpenRegularFile(path);
  if (fd < 0) return Fail("Cannot open file.");
  std::string head, image;
  uint64_t size = 0;
  SesFileCheck c = plat::ReadDescriptorPart(fd, 0, kSesHeaderSize + kSesLocatorSize, head, &size) != 0
                       ? Fail("Cannot open file.")
                       : CheckSesFirmwareBytes(std::span(reinterpret_cast<const uint8_t *>(head.data()), head.size()), size);
  // A read can succeed and still return fewer bytes, so the size is compared as well.
  if (c.ok && (plat::ReadDescriptorPart(fd, c.image_offset, c.image_length, image) != 0 ||
               image.size() != c.image_length))
    c = Fail("Cannot read firmware image.");
  ::close(fd);
  if (c.ok) c.image.assign(image.begin(), image.end());
  return c;
}

// Builds 16 bytes of request fields followed by 16 bytes for the command. Shorter commands leave
// zeros behind them, and byte 2 tells how many bytes count.
std::array<uint8_t, 32> MakePassThruRequest(uint8_t channel, uint8_t target, std::span<const uint8_t> cdb,
                                            uint8_t direction) {
  std::array<uint8_t, 32> r{};
  r[0] = channel;
  r[1] = target;
  r[2] = uint8_t(cdb.size());
  r[3] = direction;
  r[4] = 1;
  std::copy_n(cdb.begin(), std::min<size_t>(cdb.size(), 16), r.begin() + 16);
  return r;
}

// The length is three bytes, high byte first: 4096 gives 00 10 00. The chunk number has a single
// byte, which is why the file check limits the image size.
std::array<uint8_t, 10> WriteBufferCdb(uint32_t chunk, uint32_t length) {
  return {0x3B, 0x07, 0x00, uint8_t(chunk % 256), 0x00, 0x00,
          uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0x00};
}

// Gives one row per module; the second leaves vendor and product blank because both belong to the
// same enclosure. Only the low four bits of the status count, so 0x25 also reads as "empty".
std::vector<std::array<std::string, 5>> SesEnclosureRows(const SesEnclosureEntry &e) {
  auto status = [](const std::array<uint8_t, 4> &element) {
    return (element[0] & 0x0F) == kModuleNotInstalled ? std::string("empty") : std::string();
  };
  return {{e.id, e.vendor, e.product, e.version_a, status(e.status_a)},
          {e.id, "", "", e.version_b, status(e.status_b)}};
}

int SesEnclosures::Check(int result) {
  if (result == 0) return 0;
  // A reported firmware status replaces the general result, but a status of 0 does not, so a
  // failure never turns into success here.
  if (link_.ReportFirmwareError(result, true) > 0) return link_.m_FirmwareStatus ? link_.m_FirmwareStatus : result;
  return result;
}

int SesEnclosures::Command(const SesEnclosureEntry &entry, std::span<const uint8_t> cdb, uint8_t direction,
                           std::span<uint8_t> in, std::span<const uint8_t> out) {
  // The tag ties the data transfer below to this request, so both calls must use the same value.
  const uint32_t tag = uint32_t(link_.Context().clock->WallSeconds());
  const auto request = MakePassThruRequest(uint8_t(entry.channel), uint8_t(entry.target), cdb, direction);
  // The data phase starts only after the request has been accepted.
  if (int r = Check(link_.PassThruCdb(tag, request))) return r;
  if (direction == kPassThruFromDevice) return Check(link_.PassThruInitiateRead(tag, in));
  return Check(link_.PassThruInitiateWrite(tag, out));
}

int SesEnclosures::ReadEnclosureId(SesEnclosureEntry &entry) {
  std::array<uint8_t, kDiagnosticSize> reply{};
  if (int r = Command(entry, kReadIdCdb, kPassThruFromDevice, reply, {})) return r;
  entry.id = std::string(1, char('0' + (reply[1] & 0x0F)));
  return 0;
}

int SesEnclosures::ReadModuleStatus(SesEnclosureEntry &entry) {
  std::array<uint8_t, kDiagnosticSize> reply{};
  if (int r = Command(entry, kReadStatusCdb, kPassThruFromDevice, reply, {})) return r;
  // Bytes 84 to 87 describe module A and bytes 88 to 91 module B, both inside the 100-byte reply.
  std::copy_n(&reply[84], 4, entry.status_a.begin());
  std::copy_n(&reply[88], 4, entry.status_b.begin());
  return 0;
}

int SesEnclosures::ReadModuleVersion(SesEnclosureEntry &entry, std::string &version) {
  std::array<uint8_t, kVpdVersionSize> reply{};
  if (int r = Command(entry, kReadVersionCdb, kPassThruFromDevice, reply, {})) return r;
  version = std::string(reply.begin() + 12, reply.begin() + 16);
  return 0;
}

int SesEnclosures::DiscoverEnclosures() {
  entries.clear();
  // The table holds 8 enclosures; a ninth is not asked for.
  for (size_t i = 0; i < kSesMaxEnclosures; ++i) {
    const uint8_t number = uint8_t(i + 1);
    std::array<uint8_t, kPage4Size> page4{};
    // A failure here means there are no more enclosures, so it bypasses Check and returns success
    // with what was found. Later failures for the same enclosure are returned as errors.
    if (link_.GetEnclosureInfo(number, 4, page4) != 0) return 0;
    SesEnclosureEntry e;
    e.channel = int8_t(page4[10]);
    e.target = int8_t(page4[11]);
    std::array<uint8_t, kPage2Size> page2{};
    if (int r = Check(link_.GetEnclosureInfo(number, 2, page2))) return r;
    e.vendor = Text(std::span(page2).subspan(28, 8));
    e.product = Text(std::span(page2).subspan(36, 16));
    if (int r = ReadEnclosureId(e)) return r;
    if (int r = ReadModuleStatus(e)) return r;
    // Only one module's version is read, and A wins if both have the bit set; the other version
    // stays empty. reporting_module belongs to the whole object and keeps the value of the last
    // enclosure that set it.
    if (e.status_a[2] & kModuleReports) {
      reporting_module = 0;
      if (int r = ReadModuleVersion(e, e.version_a)) return r;
    } else if (e.status_b[2] & kModuleReports) {
      reporting_module = 1;
      if (int r = ReadModuleVersion(e, e.version_b)) return r;
    }
    // Added only after all its reads succeeded, so entries holds no half-filled enclosure even
    // when discovery stops with an error.
    entries.push_back(std::move(e));
  }
  return 0;
}

int SesEnclosures::DownloadToEnclosure(const SesEnclosureEntry &entry, std::span<const uint8_t> image) {
  size_t position = 0;
  // An image of two and a half chunks goes out as chunks 0, 1 and 2, the last one half size.
  // Chunks must go in order, and an error leaves the enclosure with only the earlier ones sent.
  for (uint32_t n = 0; position < image.size(); ++n) {
    const size_t length = std::min(kSesChunkSize, image.size() - position);
    const auto cdb = WriteBufferCdb(n, uint32_t(length));
    if (int r = Command(entry, cdb, kPassThruToDevice, {}, image.subspan(position, length))) return r;
    position += length;
  }
  // Blocks the calling thread for 10 seconds after the last chunk, before the next enclosure is
  // started.
  link_.Context().clock->SleepMs(kEnclosureSettleMs);
  return 0;
}

int SesEnclosures::DownloadToAll(std::span<const uint8_t> image) {
  // Enclosures are handled one after another. The first failure stops the loop: earlier ones have
  // the full image, later ones have received nothing.
  for (const SesEnclosureEntry &e : entries)
    if (int r = DownloadToEnclosure(e, image)) return r;
  return 0;
}

} // namespace san
