// The SDK's inner services without a running configuration service: the id table's bounds and
// the program folder as the current directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "corvalink_inner_controller.h"
#include "corvalink_sdk_log.h"

namespace {

TEST(ShareConfigIds, IdsOutsideTheTableGiveNothing)
{
    CorvalinkInnerController *inner = CorvalinkInnerController::GetInstance();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner, CorvalinkInnerController::GetInstance());
    // Valid ids run from 0 to 7, so 8 is the first one past the end and -1 the first one below.
    for (int id : {8, -1, 1000}) {
        EXPECT_EQ(inner->GetShareConfig(static_cast<ShareConfigId>(id)), "") << id;
        EXPECT_EQ(inner->SetShareConfig(static_cast<ShareConfigId>(id), "1"), -1) << id;
    }
}

TEST(WorkDirectory, IsTheProgramsFolder)
{
    char exe[PATH_MAX] = {0};
    // readlink adds no terminator, so the string below is built from the returned count.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    std::string folder(exe, static_cast<size_t>(n));
    folder.resize(folder.rfind('/'));
    char before[PATH_MAX] = {0};
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    // Leaving for the root first means the check cannot pass merely because the test was started
    // in the program's folder.
    ASSERT_EQ(chdir("/"), 0);
    SetCurrentWorkDirectory();
    char now[PATH_MAX] = {0};
    ASSERT_NE(getcwd(now, sizeof(now)), nullptr);
    EXPECT_EQ(std::string(now), folder);
    // The current directory belongs to the whole process, so the old one is put back.
    ASSERT_EQ(chdir(before), 0);
}

}  // namespace
