/*
 * Wraps recursive pthread mutexes in heap objects behind an opaque pointer. A handle goes from
 * creation through matching acquire and release calls to destruction, after whose success it must
 * not be used again; a null handle gives EINVAL without reaching pthreads.
 */
#include "kel/kel_locks.h"
#include "platform/trace.h"

#include <cerrno>
#include <new>
#include <pthread.h>

struct KelMutex {
  pthread_mutex_t mutex;
};

KelMutex *psCreateMutex() {
  auto *m = new (std::nothrow) KelMutex;
  if (!m) {
    KelTraceLog(KEL_TRACE_ALL, "psCreateMutex: out of memory\n");
    return nullptr;
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // The type must be set before pthread_mutex_init, since the attributes have no effect on a mutex
  // that already exists.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(&m->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    KelTraceLog(KEL_TRACE_ALL, "psCreateMutex: pthread_mutex_init returned %d\n", rc);
    delete m;
    return nullptr;
  }
  KelTraceLog(KEL_TRACE_ALL, "psCreateMutex: created %p\n", static_cast<void *>(m));
  return m;
}

int psAcquireMutex(KelMutex *handle) {
  int rc = handle ? pthread_mutex_lock(&handle->mutex) : EINVAL;
  // Written after the lock call, so a waiting thread leaves no line until it owns the mutex.
  KelTraceLog(KEL_TRACE_ALL, "psAcquireMutex: %p, rc = %d\n", static_cast<void *>(handle), rc);
  return rc;
}

int psReleaseMutex(KelMutex *handle) {
  int rc = handle ? pthread_mutex_unlock(&handle->mutex) : EINVAL;
  KelTraceLog(KEL_TRACE_ALL, "psReleaseMutex: %p, rc = %d\n", static_cast<void *>(handle), rc);
  return rc;
}

int psDestroyMutex(KelMutex *handle) {
  int rc = handle ? pthread_mutex_destroy(&handle->mutex) : EINVAL;
  KelTraceLog(KEL_TRACE_ALL, "psDestroyMutex: %p, rc = %d\n", static_cast<void *>(handle), rc);
  // A lock still held is left allocated rather than freed under its holder.
  if (rc == 0) delete handle;
  return rc;
}
