/*
 * Forks a child that starts a SignalCrashReporter writing into a temporary folder and then raises
 * SIGSEGV. The parent checks that the child was killed by SIGSEGV and that exactly one report was
 * left, beginning with the signal line and a backtrace header.
 */
#include "platform/linux/SignalCrashReporter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Files.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

TEST(SignalCrashReporter, ACrashLeavesAReportAndStillKillsTheProcess) {
    test::TemporaryDirectory folder;
    const pid_t child = fork();
    if (child == 0) {
        SignalCrashReporter reporter(folder.path());
        reporter.start({"crash-reporting"});
        ::raise(SIGSEGV);
        // Reached only if the signal did not end the child, and then the WIFSIGNALED check fails.
        // _exit also skips the test framework's shutdown in the child.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    int reports = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const auto text = files::read(entry.path());
        ASSERT_TRUE(text.hasValue());
        EXPECT_EQ(text->rfind("crash: SIGSEGV\nbacktrace:\n", 0), 0u);
        ++reports;
    }
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace ulvo
