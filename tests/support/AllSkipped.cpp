// Linked into every GoogleTest program: when a run skipped every case it ran and none failed, it
// prints a line that CTest (SKIP_REGULAR_EXPRESSION, see cmake/LupTest.cmake) reports as skipped,
// instead of a pass that tested nothing.
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class AllSkippedListener : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        if (unit.skipped_test_count() > 0 && unit.successful_test_count() == 0 && unit.failed_test_count() == 0 &&
            unit.ad_hoc_test_result().Passed()) {
            std::printf("lup-test: every case was skipped\n");
            std::fflush(stdout);
        }
    }
};

// Registered before main() runs; the listener list owns it.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AllSkippedListener);
    return true;
}();

} // namespace
