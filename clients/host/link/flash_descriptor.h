// The size of the controller's flash image descriptor (FlashDescriptor),
// which old opcode 43 moves with sub-code 2 (read) and 3 (write). The flash
// utility's descriptor record gives its fields.
#pragma once

#include <cstdint>

namespace host {

inline constexpr uint32_t kFlashDescriptorSize = 352;

inline uint32_t GetFlashDescriptorSize() { return kFlashDescriptorSize; }

} // namespace host
