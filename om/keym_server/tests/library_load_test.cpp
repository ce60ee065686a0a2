// The service library as the boot loads it: by file, with its task main found by name and
// nothing else of it reachable.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include "vyra_test_paths.h"

namespace {

TEST(KeymServerLibrary, BootFindsTheTaskMainAndNothingElse)
{
    void *lib = dlopen(KEYM_SERVER_LIB_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_NE(dlsym(lib, "VyraKeymTaskMain"), nullptr);
    const char *hidden[] = {"KeymServerMsgHandler", "KeymRandMsgHandler", "KeymServerTaskEntry",
                            "KeymRandTaskEntry", "KeymServerReloadStore", "KeymServerSetLogTapForTest",
                            "KeymStoreSetSyncSeam", "KeymServerLog"};
    for (const char *name : hidden) {
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    }
    dlclose(lib);
}

}  // namespace
