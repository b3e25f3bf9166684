// The data sources of the Statistics View and the files behind the
// Settings page's Capture Data and Display Data: the source list (entry 0
// the current server, then the three most recent history files), the name
// rule of a capture, the header check of a saved history, and the move of
// the temporary history onto a capture file ("Save Buffer").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "clients/platform/file_names.h"

namespace host {

inline constexpr char kHistoryExtension[] = "sdf";
inline constexpr char kHistoryFilter[] = "History Files (*.sdf) |*.sdf|All Files (*.*)|*.*||";
inline constexpr char kHistoryHeaderText[] = "Vexil Performance Data";
inline constexpr char kNoPerformanceDataText[] =
    "This file either doesn't exist or is in use, or doesn't contain performance data. Select correct file.";
// The server entry and the three most recent files.
inline constexpr size_t kMaxDataSources = 4;

// A capture's file name: ".sdf" by default.
inline std::string CaptureFileName(const std::string &name) {
  return plat::WithDefaultExtension(name, kHistoryExtension);
}

// The index of path in sources (entries 1 and up, compared whole): when it
// is not there it is inserted at 1 and the list cut to kMaxDataSources.
// Entry 0 (the server) is never matched or moved.
size_t AddDataSource(std::vector<std::string> &sources, const std::string &path);

// Whether the first 4096 bytes of path hold a trace header record whose
// text (from byte 4, inside the 64-byte record) is header, before an
// end-of-page record. The file is read with a shared lock, so one that a
// sampling view writes counts as in use: false.
bool HoldsHistoryHeader(const std::string &path, const std::string &header = kHistoryHeaderText);

// Moves the history at from to to, replacing to: a rename, or across
// file systems a copy beside to renamed over it and the removal of from.
// 0, or the errno of the failed step; on failure to is as it was and from
// is kept.
int MoveHistoryFile(const std::string &from, const std::string &to);

} // namespace host
