// The configuration reader: reads a controller's array configuration in the
// layout of its interface family and builds its array and logical-drive
// maps (rebuilt at every request for one of the six array objects).
#pragma once

#include <cstdint>

#include "agent/array_maps.h"
#include "agent/controller_cache.h"
#include "agent/driver_link.h"

namespace agent {

// Command data buffer: up to four 4096-byte chunks of a group configuration.
constexpr size_t kCommandBufferSize = 16384;
constexpr size_t kGroupChunkSize = 4096;
constexpr size_t kGroupChunks = 4;
// Logical devices whose group configuration is read, at most.
constexpr uint32_t kMaxGroupReads = 64;

// The maps of one controller: empty when it is not in the cache or its
// configuration cannot be read (nothing of a failed read is kept).
ArrayMaps read_array_maps(DriverLink &link, const ControllerCache &cache, uint32_t controller);

} // namespace agent
