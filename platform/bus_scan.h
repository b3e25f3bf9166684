// Bus scan of the storage platform layer: finds the raw controllers (one
// record per path, raw_tables.h) behind the kernel array driver and the
// SCSI generic devices, and checks that each is a controller of this family.
#pragma once

#include <cstdint>
#include <string>

// Scan flags.
inline constexpr int PS_SCAN_INTERNAL = 0x1;
inline constexpr int PS_SCAN_EXTERNAL = 0x2;
inline constexpr int PS_SCAN_JBOD = 0x8;

// Scans what flags ask for. rescan (its low byte) non-zero keeps the present
// raw controllers and counters and adds what is new; zero starts afresh.
// Always 0: what was found is read from psGetNumRawControllers and the
// location calls.
uint32_t psBusScan(int flags, int rescan);

// Internal scan. 0; 0xFF000001 when the kernel device cannot be opened
// (the tables and counters then stay as they were).
uint32_t psBusScanTolva();
// Evaluates kernel controller i (reached through the kernel device
// `handle`) and appends it; the record keeps i as its kernel number.
// 0; 0xFF000007 information unreadable; 0xFF000003 bad data, bad length or
// a duplicate (the known record is marked found and takes i).
uint32_t psEvalTolvaCandidate(uint32_t i, int handle);

// External scan over the "sg" entries of "/dev". 0; 0xFF000009 when "/dev"
// cannot be listed.
uint32_t psBusScanUlmar();
// 0 when the device at path was taken as a controller path; 0xFF000009
// cannot open; 0xFF000007 no SCSI address or not a controller;
// 0xFF000001 controller information unreadable or invalid; 0xFF000003 a
// path already found by this scan.
uint32_t psBusScanUlmarGivenName(const std::string &path);
// The same over the device-file-system tree "/dev/scsi" (host*/bus*/
// target*/lun*/ entries whose name contains "generic"); the bus scan does
// not use it. 0; 0xFF000009 when "/dev/scsi" cannot be listed.
uint32_t psBusScanUlmarDevfs();
uint32_t psEvalUlmarCandidate(const std::string &path, int handle);
// 0 when the inquiry's world-wide-name company id is the maker's or the
// vendor id passes the accepted-vendor list; else 0xFF000007.
uint32_t psEvalWWN(const std::string &path, const uint8_t *inquiry);
// Reads and checks the 1024-byte controller information of the candidate.
// 0; 0xFF000001 when it fails or is invalid.
uint32_t psCheckControllerInfo(const std::string &path, uint8_t *info);

// JBOD enclosure scan over the "sg" entries of "/dev". 0; 0xFF000009.
uint32_t psBusScanJBOD();
uint32_t psBusScanJBODGivenName(const std::string &path);
// 0 when an id text (at most idLength bytes) begins with a line of the
// accepted-vendor list, compared without case; 0xFF000007 otherwise or
// when the list cannot be read.
uint32_t psEvalJBODCandidateID(const char *id, size_t idLength);
