// Running programs directly and collecting their output.
#include <gtest/gtest.h>

#include "PublicMethod.h"
#include "public_method_internal.h"

namespace {

TEST(ProgramRun, OutcomeIsWhetherItRanNotItsExitCode)
{
    EXPECT_TRUE(PublicMethod::ExecuteShellCmd("/bin/sh", {"-c", "exit 3"}));
    EXPECT_TRUE(PublicMethod::ExecuteShellCmd("/bin/true", {}));
    EXPECT_FALSE(PublicMethod::ExecuteShellCmd("/nonexistent/program", {}));
    EXPECT_FALSE(PublicMethod::ExecuteShellCmd("/bin/sh", {"-c", "kill -SEGV $$"}));
    // Each argument is one argument: nothing is read by a shell.
    EXPECT_EQ(PublicMethod::ExecuteShellCmdWithOutput("/bin/echo", {"a;b", "$(id)", "`x`"}),
              QStringList{"a;b $(id) `x`"});
}

TEST(ProgramRun, ProgramThatDoesNotEndInTimeIsGivenUp)
{
    vyra::client::SetProcessWaitForTest(300);
    EXPECT_FALSE(PublicMethod::ExecuteShellCmd("/bin/sleep", {"30"}));
    vyra::client::SetProcessWaitForTest(30000);
}

TEST(ProgramRun, OutputLinesInOrderAndLinesWrittenInPiecesStayWhole)
{
    EXPECT_EQ(PublicMethod::ExecuteShellCmdWithOutput("/bin/sh", {"-c", "printf 'one\\ntwo\\r\\nthree\\n'"}),
              (QStringList{"one", "two", "three"}));
    EXPECT_EQ(PublicMethod::ExecuteShellCmdWithOutput("/bin/true", {}), QStringList());
    EXPECT_EQ(PublicMethod::ExecuteShellCmdWithOutput(
                  "/bin/sh", {"-c", "printf 'ab'; sleep 0.3; printf 'cd\\nef'; echo err >&2"}),
              (QStringList{"abcd", "ef"}));
    EXPECT_EQ(PublicMethod::ExecuteShellCmdWithOutput("/nonexistent/program", {}), QStringList());
}

} // namespace
