/*
 * Lowers the soft limit on open descriptors to at most 256, then checks that the call under test
 * returns the hard limit and moves the soft limit there, before restoring the old limits.
 */
#include "platform/open_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

TEST(OpenFiles, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);  // a common default on small systems
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_EQ(platform::raise_open_file_limit(), static_cast<unsigned long>(before.rlim_max));
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
