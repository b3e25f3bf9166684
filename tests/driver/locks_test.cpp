#include "driver/locks.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <mutex>

using namespace kiv;

TEST(DriverLock, ErrorCheckingAndNestedHolds) {
  ErrorCheckMutex m;
  EXPECT_EQ(m.unlock_checked(), EPERM); // not held: refused, nothing changes
  ASSERT_EQ(m.lock_checked(), 0);
  EXPECT_EQ(m.lock_checked(), EDEADLK); // a second lock by the holder is refused
  {
    std::unique_lock<ErrorCheckMutex> inner(m); // refused inside, so its unlock keeps the outer hold
  }
  EXPECT_EQ(m.lock_checked(), EDEADLK); // still held
  EXPECT_EQ(m.unlock_checked(), 0);
  std::unique_lock<ErrorCheckMutex> hold(m);
  EXPECT_EQ(m.lock_checked(), EDEADLK);
}
