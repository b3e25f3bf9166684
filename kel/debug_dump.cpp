// The controller's debug dump, written as hexadecimal text.
#include "kel/kel_frame.h"
#include "platform/trace.h"

#include <cstdio>

namespace {
// Fetches 127 bytes of debug dump with one command and writes them to a text file as two-digit
// hexadecimal, 16 to a line. The file is opened before the command is sent, and its handle is
// closed on both the failure and the success path.
constexpr uint32_t kDumpBytes = 127;
constexpr uint32_t kBytesPerLine = 16;
} // namespace

uint32_t kelRetrieveDebugDump(uint32_t controller, const char *path) {
  if (!kelCheckController(controller, "kelRetrieveDebugDump")) return KEL_ERR_INVALID_CONTROLLER;
  // Comes after the controller check because "w" empties an existing file. A null path is treated
  // like a failed open.
  std::FILE *file = path ? std::fopen(path, "w") : nullptr;
  if (!file) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelRetrieveDebugDump: Error: Failed to open file %s\n", path ? path : "(null)");
    return KEL_ERR_CANNOT_OPEN_FILE;
  }
  KelCommandBlock block{};
  block[25] = 4;
  block[30] = uint8_t(kDumpBytes);
  std::array<uint8_t, kDumpBytes> dump;
  uint32_t packed = SendCommand(block, dump.data(), kDumpBytes, controller, KEL_DIR_FROM_CONTROLLER,
                                kelop::RETRIEVEDEBUGDUMP);
  if (packed != 0) {
    std::fclose(file);
    return kelFinishCommand(packed, "kelRetrieveDebugDump Error: ");
  }
  for (uint32_t i = 0; i < kDumpBytes; ++i) {
    // The break comes before each group, so the text starts with an empty line; 127 bytes make
    // seven full lines and one of 15.
    if (i % kBytesPerLine == 0) std::fputc('\n', file);
    std::fprintf(file, "%02x ", dump[i]);
  }
  std::fputc('\n', file);
  // A full disk shows only at the flush: check the stream and the close.
  bool written = std::fflush(file) == 0 && !std::ferror(file);
  if (std::fclose(file) != 0) written = false;
  if (!written) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelRetrieveDebugDump: Error: Failed to write file %s\n", path);
    return KEL_ERR_SYSTEM_LIBRARY;
  }
  return KEL_OK;
}
