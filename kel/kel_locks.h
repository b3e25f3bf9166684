// The library's locks: one heap-allocated recursive mutex per logical
// controller, so an operation holding it may call another that takes it
// again. Every step writes a detailed trace line.
#pragma once

#include <cstdint>

struct KelMutex;

// A new recursive lock; nullptr when memory runs out.
KelMutex *psCreateMutex();
// 0, or the thread library's error; EINVAL for a null handle.
int psAcquireMutex(KelMutex *handle);
int psReleaseMutex(KelMutex *handle);
// Destroys and frees the lock. 0, the thread library's error (a lock
// still held stays allocated), or EINVAL.
int psDestroyMutex(KelMutex *handle);
