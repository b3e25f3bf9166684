// rukcl reads and writes the configuration record stream with the codec
// both clients share.
#pragma once

#include "clients/common/engine/config_stream.h"

namespace san {
namespace stream = common::stream;
} // namespace san
