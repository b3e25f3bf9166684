/*
 * Chooses the transport for a 64-byte command from the transferPath of raw controller n.
 * TRANSFERPATH_TOLVA goes through sendInternal to the kernel array driver; anything else is turned
 * into a CDB and handed to psSendCdb. Both entry points check their arguments first and then write
 * into the caller's buffer, so the command stays altered even when the send fails.
 */
#include "platform/command_route.h"
#include "platform/device_io.h"
#include "platform/ncmd_cdb.h"
#include "platform/raw_tables.h"
#include "platform/status.h"

#include "protocol/bytes.h"

namespace {

uint32_t sendInternal(uint8_t *command, void *data, int dataLength, int n, int direction, uint32_t *outLength,
                      uint8_t *sense) {
  command[20] = 0;
  proto::put_u32le(&command[4], uint32_t(dataLength));
  // Any direction but 2 gets 0x10, so a command without data counts as a read of length 0.
  command[3] = direction == 2 ? 0 : 0x10;
  return psSendPCICmd(uint32_t(n), command, nullptr, data, uint32_t(dataLength), outLength, sense);
}

// Zeroes outLength before judging, so a refused n or length also reports 0.
bool validTarget(int n, int dataLength, uint32_t *outLength) {
  if (outLength) *outLength = 0;
  return n >= 0 && uint32_t(n) < numRawControllers && dataLength >= 0;
}

} // namespace

uint32_t psSendCmd(uint8_t *command, void *data, int dataLength, int n, int direction, uint8_t subCode,
                   uint32_t *outLength, uint8_t *sense) {
  if (!command || !validTarget(n, dataLength, outLength)) return PS_BAD_ARGUMENT;
  command[host::kMbSubCode] = subCode;
  if (ctlrHandle[n].transferPath == TRANSFERPATH_TOLVA) {
    command[host::kMbOpcode] = 0x20;
    return sendInternal(command, data, dataLength, n, direction, outLength, sense);
  }
  auto cdb = host::encodeNcmdCdb(std::span<uint8_t, host::kMailboxSize>(command, host::kMailboxSize),
                                 uint32_t(dataLength));
  return psSendCdb(uint32_t(n), cdb.data(), cdb.size(), direction, data, uint32_t(dataLength), outLength, sense);
}

uint32_t psSendCmdKeepOpcode(uint8_t *command, void *data, int dataLength, int n, int direction, uint8_t subCode,
                             uint32_t *outLength, uint8_t *sense) {
  if (!command || !validTarget(n, dataLength, outLength) || ctlrHandle[n].transferPath != TRANSFERPATH_TOLVA)
    return PS_BAD_ARGUMENT;
  command[host::kMbSubCode] = subCode;
  return sendInternal(command, data, dataLength, n, direction, outLength, sense);
}
