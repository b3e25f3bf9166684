// Command routing of the storage platform layer: one call sends a 64-byte
// new-interface command to a raw controller, whatever its path.
#pragma once

#include <cstdint>

// Writes subCode into command byte 21 and sends the command to raw
// controller n: internal controllers through the kernel array driver
// (opcode 0x20, byte 20 = 0, transfer size = dataLength, control 0x10 or 0
// for direction 2), external ones as the 10-byte SCSI form (ncmd_cdb.h)
// through their SCSI generic device.
//   0: done; outLength = the returned data length.
//   PS_BAD_ARGUMENT: n not below numRawControllers, or a negative length
//     (nothing sent); or as psSendCdb / psSendPCICmd (device_io.h).
//   packed SCSI status: the controller refused it; its own status is in
//     sense bytes 12-13 (0x02098106 busy); PS_FAILED_NO_SENSE without sense.
//   0xFF000000: the kernel driver refused the internal controller.
// sense (optional, kSenseBufferSize bytes): the reply's sense bytes, with
// the residue in bytes 3-6.
uint32_t psSendCmd(uint8_t *command, void *data, int dataLength, int n, int direction, uint8_t subCode,
                   uint32_t *outLength, uint8_t *sense = nullptr);

// As the internal branch of psSendCmd, but the command keeps its own
// opcode. Same statuses; PS_BAD_ARGUMENT also for a raw controller that is
// not internal.
uint32_t psSendCmdKeepOpcode(uint8_t *command, void *data, int dataLength, int n, int direction, uint8_t subCode,
                             uint32_t *outLength, uint8_t *sense = nullptr);
