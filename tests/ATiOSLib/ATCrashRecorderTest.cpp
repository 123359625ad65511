/*
 * Checks, in a death test, that after ATTag::handleCrash a raised SIGABRT or an exception escaping
 * a thread ends the process and turns the crash file's "0" into "1".
 */
#include "ATiOSLib/ATCrashRecorder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "ATiOSLib/ATTag.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

TEST(ATCrashRecorderDeathTest, MarksTheFileOnAFatalSignalOrAnUncaughtException) {
    // The fast style forks the child straight from this point, so the child sees the crash file
    // just reset to "0".
    GTEST_FLAG_SET(death_test_style, "fast");
    test::TestPlatform platform;
    ATTag::writeToCrashFile("0", platform.platform().home());
    EXPECT_EXIT(
        {
            ATTag::handleCrash(platform.platform().home());
            std::raise(SIGABRT);
        },
        testing::ExitedWithCode(SIGABRT), "");
    EXPECT_EQ(ATTag::crashFileContent(platform.platform().home()), "1");

    ATTag::writeToCrashFile("0", platform.platform().home());
    EXPECT_EXIT(
        {
            ATTag::handleCrash(platform.platform().home());
            std::thread([] { throw std::runtime_error("unhandled"); }).join();
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(ATTag::crashFileContent(platform.platform().home()), "1");
}

}  // namespace
}  // namespace ulvo
