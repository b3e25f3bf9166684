// Device-level commands of the storage platform layer: SCSI commands through
// the SCSI generic driver, new-interface commands and requests through the
// kernel array driver, and the layer's sleep. Statuses: status.h.
#pragma once

#include <cstdint>

// Directions of a data transfer.
inline constexpr int QRC_XFER_NONE = 0;
inline constexpr int QRC_XFER_FROM_DEVICE = 1;
inline constexpr int QRC_XFER_TO_DEVICE = 2;

inline constexpr uint32_t VQRCIOC_GETDRIVERVERSION = 0x20104D0A;
inline constexpr uint32_t VQRCIOC_GETCONTROLLERINFO = 0x61304D00;

// Size of the sense buffer that the sends fill when asked (kernel path: 64
// bytes; SCSI generic path: the first 16). Sense bytes 3-6 carry the
// transfer residue (bit 31: more data follows), on good completions too.
inline constexpr uint32_t kSenseBufferSize = 64;

// Sends a SCSI command to raw controller n through its SCSI generic device,
// opened by name for this command alone (up to 5 tries, 1 s apart). A unit
// attention is retried, up to 100 attempts in all.
//   0: done; outLength = bytes returned (direction 1) or 0.
//   PS_BAD_ARGUMENT: no CDB, CDB length 0, data length without a buffer or
//     with direction 0, direction above 2, n out of the table, or the device
//     could not be opened.
//   packed SCSI status: the command failed with sense (first byte = the SCSI
//     status byte, for example 0x02098106 for a controller that is busy);
//   PS_FAILED_NO_SENSE: it failed without sense data (short transfer,
//     transport failure).
// sense (optional, kSenseBufferSize bytes) gets the reply's sense bytes;
// outLength is 0 on failure.
uint32_t psSendCdb(uint32_t n, const uint8_t *cdb, uint32_t cdbLength, int direction, void *data, uint32_t dataLength,
                   uint32_t *outLength, uint8_t *sense = nullptr);

// Sends a 64-byte new-interface command to internal raw controller n
// through the kernel array driver, under the kernel's number of that
// controller (control byte 0x10: data from the controller).
//   0: done; outLength = dataLength when the control byte is exactly 0x10.
//   PS_BAD_ARGUMENT: data length without a buffer.
//   0xFF000000: the controller was refused (n not an internal raw
//     controller, its kernel number above 7 or past the kernel's count) or
//     the kernel device is not open.
//   packed status: the command's completion status with the record's sense
//     (0x02098106 busy; PS_FAILED_NO_SENSE with empty sense).
uint32_t psSendPCICmd(uint32_t n, uint8_t *command, void *unused, void *data, uint32_t dataLength,
                      uint32_t *outLength, uint8_t *sense = nullptr);

// Runs a kernel array driver request for internal raw controller n (under
// the kernel's number of it): its result, or -1 when n is not an internal
// raw controller, its kernel number is above 7 or past the kernel's count,
// or the kernel device is not open.
int psVqrcIoctl(uint32_t n, unsigned long number, uint8_t *record, uint32_t recordLength, uint8_t *data = nullptr,
                uint32_t dataLength = 0, uint8_t *sense = nullptr, uint32_t senseLength = 0);

// Answers the kernel driver requests VQRCIOC_GETDRIVERVERSION (16-byte
// record, fixed answer) and VQRCIOC_GETCONTROLLERINFO (304-byte record,
// raw controller in byte 17). 0; PS_BAD_ARGUMENT for a missing record with a
// length, a short record, or any other code. A refused kernel request puts
// its result in record word 0 and still answers 0.
uint32_t psSendPciIocCmd(void *unused, uint8_t *command, uint32_t code, uint8_t *record, uint32_t length,
                         void *unused2);

// Sleeps at least ms milliseconds on the monotonic clock. 0 after a full
// sleep; when a signal ended it at or after the time, the whole seconds
// slept times 1000.
uint32_t psSleepMs(uint32_t ms);
// Milliseconds on the clock psSleepMs sleeps on (the host's monotonic
// clock, or the simulated host's).
uint64_t psMonotonicMs();

// Close-down hook: does nothing on this platform.
void psTerminate();

// Not supported here: PS_NOT_SUPPORTED.
uint32_t psGetWayvaneEvent();

// Used by the internal scan for a candidate not yet recorded: as
// psSendPCICmd, to the controller the kernel numbers `kernel`.
uint32_t psSendPCICmdCandidate(uint32_t kernel, uint8_t *command, void *data, uint32_t dataLength,
                               uint32_t *outLength);
