#include "clients/san/link/debug_dump.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clients/common/engine/text_printf.h"
#include "clients/platform/bounded_read.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"

namespace san {
namespace {

// Sub-functions of the dump command (request byte 117): 4 reads blocks of
// the oldest unread dump, 1 reads the dump disk's status, no dump block.
constexpr uint8_t kDumpKind = 4, kStatusKind = 1;
constexpr uint8_t kStatusBytes = 4;
constexpr size_t kStatusDumpWaits = 0; // status byte: non-zero while an unread dump waits
constexpr int kReadAttempts = 3;
constexpr size_t kReplyData = 156;
constexpr size_t kValidWord = 4, kCode = 28, kVersion = 32, kBuildLetter = 36, kBuildNumber = 40, kBlocks = 56,
                 kLine = 92, kFile = 96;

struct KnownCode {
  uint32_t code;
  const char *format;
};
constexpr KnownCode kKnownCodes[] = {
    {0x102, "Device not found (dump disk removed?), code 0x%x."},
    {0x105, "Logical Block Address out of range, code 0x%x."},
    {0x109, "Invalid field in CDB, code 0x%x."},
    {0x11E, "No available memory for the command, code 0x%x."},
    {0x12C, "The NVRAM could not read, code 0x%x."},
    {0x12D, "The valid flag not set on data, code 0x%x."},
    {0x12E, "The dump data is unavailable or cannot be found, code 0x%x"},
    {0x12F, "The dump requested does not exist, code 0x%x."},
    {0x130, "The dump data could not be written to disk, code 0x%x."},
};

// A dump file made here: the owner writes, all read.
constexpr mode_t kDumpFileMode = 0644;

// Closes the destination's descriptor when the retrieval ends.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;

private:
  int fd_;
};

// Writes size bytes at offset, through short writes: true, or false with
// the system's reason in error.
bool WriteAllAt(int fd, const uint8_t *data, size_t size, uint64_t offset, int &error) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    data += n, size -= size_t(n), offset += uint64_t(n);
  }
  return true;
}

// One dump request with up to kReadAttempts quiet tries: 0 with the data at
// kReplyData of the connection's buffer, else the failure's code.
int DumpRequest(CServerConnection &c, uint8_t kind, uint16_t position, uint8_t count, uint32_t length) {
  int code = -1;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    c.m_QuietAll = 1;
    const int result =
        c.RetrieveDebugDump(c.Context().current_controller.load(), kind, position, 0, 0, count, length);
    const int failure = c.ReportFirmwareError(result, false);
    if (result == 0) return 0;
    if (failure == 1) {
      code = c.m_FirmwareStatus;
      continue;
    }
    if (c.m_LastServerError != 0) return c.m_LastServerError;
    code = result;
  }
  return code;
}

} // namespace

DumpHeader ParseDumpHeader(std::span<const uint8_t, kDumpBlockBytes> b) {
  DumpHeader h;
  h.valid_word = proto::get_u32le(&b[kValidWord]);
  h.code = proto::get_u32le(&b[kCode]);
  const int32_t version = int32_t(proto::get_u32le(&b[kVersion]));
  h.major = version >> 8;
  h.minor = version & 0xFF;
  h.build_letter = char(proto::get_u32le(&b[kBuildLetter]));
  h.build_number = proto::get_u32le(&b[kBuildNumber]);
  h.blocks = proto::get_u32le(&b[kBlocks]);
  h.line = proto::get_u32le(&b[kLine]);
  // The name ends at its NUL or, without one, at the block's end.
  const auto *name = reinterpret_cast<const char *>(&b[kFile]);
  h.file.assign(name, strnlen(name, kDumpBlockBytes - kFile));
  return h;
}

std::string DumpErrorLine(uint32_t code) {
  const uint32_t base = (code & 0xFFFF0000u) == 0 ? code & 0x7FFF : code;
  for (const KnownCode &k : kKnownCodes)
    if (k.code == base) return common::Printf(k.format, code);
  return common::Printf("Unknown error, code 0x%x.", code);
}

int ReadDumpBlocks(CServerConnection &c, uint16_t position, uint8_t count,
                   std::array<uint8_t, kDumpTransferBytes> &buffer) {
  buffer.fill(0);
  const int code = DumpRequest(c, kDumpKind, position, count, uint32_t(kDumpTransferBytes));
  if (code == 0) std::copy_n(c.m_Buffer.begin() + kReplyData, kDumpTransferBytes, buffer.begin());
  return code;
}

bool UnreadDumpWaits(CServerConnection &c) {
  if (DumpRequest(c, kStatusKind, 0, kStatusBytes, kStatusBytes) != 0) return false;
  return c.m_Buffer[kReplyData + kStatusDumpWaits] != 0;
}

bool DumpRetrieval::Retrieve(const std::string &path) {
  // The destination first: reading a dump's last block counts the dump as
  // read, so no block is read before there is a file to take it. A FIFO,
  // a device or a folder is refused without waiting on it or writing to it.
  bool created = false;
  const int fd = plat::OpenRegularFileForWrite(path, kDumpFileMode, &created);
  if (fd < 0) {
    if (open_failed) open_failed();
    return false;
  }
  Descriptor closing(fd);
  struct stat before {};
  const off_t old_size = ::fstat(fd, &before) == 0 ? before.st_size : 0;
  // The room a dump takes is taken before the blocks that fill it are
  // read: a disk too full for it ends the retrieval while the dump still
  // waits on the controller. Writes go straight to the file, so a failed
  // one stops the reads at once.
  int write_error = 0;
  auto told = [&] {
    line(common::Printf("Dump file %s could not be written: %s.", path.c_str(), std::strerror(write_error)));
    return false;
  };
  auto reserve = [&](uint64_t bytes) {
    const int error = ::posix_fallocate(fd, 0, off_t(bytes));
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) write_error = error;
    return write_error == 0;
  };
  // A retrieval that ends before the header is taken leaves the path as
  // it found it: a file made here goes again, an old one keeps its bytes.
  auto leave = [&] {
    // An old file that cannot be cut back keeps the header's room, zeros.
    if (created ? ::unlink(path.c_str()) != 0 : ::ftruncate(fd, old_size) != 0) errno = 0;
    return false;
  };
  if (!reserve(kDumpBlockBytes)) {
    leave();
    return told();
  }
  std::array<uint8_t, kDumpTransferBytes> buffer{};
  if (const int code = read(0, 1, buffer); code != 0) {
    line(DumpErrorLine(uint32_t(code)));
    return leave();
  }
  const DumpHeader h = ParseDumpHeader(std::span<const uint8_t, kDumpBlockBytes>(buffer.data(), kDumpBlockBytes));
  if (h.valid_word != 0) return leave();
  if (h.blocks > kMaxDumpBlocks) {
    line(common::Printf("Dump too large to retrieve, %u blocks.", h.blocks));
    return leave();
  }
  line(common::Printf("File %s opened for write.", path.c_str()));
  // The file is the dump and nothing else: a longer file of the same name
  // loses its tail once the blocks are written (or the retrieval ends).
  uint64_t written = 0;
  auto write = [&](size_t bytes) {
    if (write_error == 0 && !WriteAllAt(fd, buffer.data(), bytes, written, write_error)) return false;
    written += bytes;
    return write_error == 0;
  };
  auto finish = [&] {
    if (::ftruncate(fd, off_t(written)) != 0 && write_error == 0) write_error = errno;
    if (::fsync(fd) != 0 && write_error == 0 && errno != EINVAL) write_error = errno;
    return write_error == 0 ? true : told();
  };
  write(kDumpBlockBytes);
  line(common::Printf("Dump F/W: %d.%02d-%02d%c", h.major, h.minor, int(h.build_number), h.build_letter));
  line(common::Printf("Dump code: 0x%x", h.code));
  line(common::Printf("Dump file: %s line: %d.", h.file.c_str(), int(h.line)));
  if (h.blocks == 0) {
    finish();
    return false;
  }
  uint32_t remaining = h.blocks - 1, position = 1;
  bool read_all = write_error == 0 && reserve(uint64_t(h.blocks) * kDumpBlockBytes);
  while (read_all && remaining > 0) {
    const uint32_t count = std::min(remaining, kDumpBlocksPerRead);
    remaining -= count;
    if (const int code = read(uint16_t(position), uint8_t(count), buffer); code != 0) {
      line(DumpErrorLine(uint32_t(code)));
      read_all = false;
      break;
    }
    read_all = write(count * kDumpBlockBytes);
    position += count;
  }
  if (!finish() || !read_all) return false;
  line("Dump read from controller and written to file.");
  // The dump disk's status, not the next dump's header: reading a block
  // of a one-block dump is reading its last, which counts it as read.
  line(another_waits && another_waits() ? "Dump retrieved. Another dump exists. Repeat Browse and Retrieve operations."
                                        : "Operation complete. No unread debug dumps available.");
  return true;
}

} // namespace san
