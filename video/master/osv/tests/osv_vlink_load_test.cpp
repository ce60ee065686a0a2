// The shipped video service library finds its capture graph library on its own: loaded as the
// program loads it (by full path, with nothing on the search path), its OS video layer opens the
// graph library by bare name and reaches the real graph's functions. A sanitizer build is the
// case that needs it: the loader then searches the runtime's paths, not ours.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "vyra_test_paths.h"

namespace {

struct VyraVideoDisplayWinInfo;
using WinReportFn = int (*)(const VyraVideoDisplayWinInfo *);
using SetWinReportFn = int (*)(WinReportFn);

int Report(const VyraVideoDisplayWinInfo *)
{
    return 0;
}

TEST(OsvVlinkLoad, ServiceLibraryOpensItsGraphLibraryByName)
{
    // Nothing of the graph library is loaded before the service first asks for it (the service
    // keeps it loaded for the life of the process, so a repeated run finds it there).
    static bool first = true;
    if (first) {
        ASSERT_EQ(dlopen(VLINK_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
        first = false;
    }
    void *service = dlopen(VIDEO_MASTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(service, nullptr) << dlerror();
    auto setWinReport = reinterpret_cast<SetWinReportFn>(dlsym(service, "VyraVideoOsSetWinReportCb"));
    ASSERT_NE(setWinReport, nullptr);

    // The graph's own answers: it refuses an empty callable with 1 and keeps a function with 0;
    // an unreachable graph would answer -1 to both.
    EXPECT_EQ(setWinReport(nullptr), 1);
    EXPECT_EQ(setWinReport(Report), 0);
    void *graph = dlopen(VLINK_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(graph, nullptr) << "the graph library was not loaded from beside the service library";
    if (graph != nullptr) {
        dlclose(graph);
    }
    // The service stays loaded: the graph keeps a callable whose code is in it.
}

} // namespace
