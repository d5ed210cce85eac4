// The test program's entry for the Windows build: GoogleTest's own, less the
// cases the build lists as holding only on POSIX systems.
#include <gtest/gtest.h>

#include <string>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string excluded = KX_EXCLUDED_CASES;
  if (!excluded.empty()) {
    std::string filter = ::testing::GTEST_FLAG(filter);
    filter += filter.find('-') == std::string::npos ? "-" : ":";
    ::testing::GTEST_FLAG(filter) = filter + excluded;
  }
  return RUN_ALL_TESTS();
}
