// The shared library as the boot loads it: its task entry is found by name, and nothing of the
// service's inside (handlers, store operations, test seams) can be reached from outside.
#include <gtest/gtest.h>

#include "vyra_os_file.h"
#include "vyra_test_paths.h"

namespace {

TEST(LibraryExportsTest, OnlyTheTaskEntryIsFoundByName)
{
    void *lib = OsDLibraryOpen(PLOG_SERVER_LIBRARY);
    ASSERT_NE(lib, nullptr) << OsDLibraryError();
    EXPECT_NE(OsDLibrarySym(lib, "VyraLogTaskMain"), nullptr);
    const char *inside[] = {"PlogResetForTest", "PlogSetClockForTest", "PlogSetPrintSinkForTest",
                            "PlogMsgProc",      "PlogInitMsgProc",     "RecordLog",
                            "VQSP_LOG_Config",  "RegModuleName",       "CreateLog",
                            "g_plogMemBuff",    "PlogPrintf",          "GetLogCfgFromXml"};
    for (const char *name : inside) {
        EXPECT_EQ(OsDLibrarySym(lib, name), nullptr) << name;
    }
    // Kept loaded as the boot keeps it: its libraries' process-long objects stay reachable.
}

}  // namespace
