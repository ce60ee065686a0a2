// This program drives main control without the capture graph library. The OS video layer opens
// it beside itself, else by the system's search: a release tree's search finds it in the tree's
// library folder (a sanitizer tree's does not, its open being made by the sanitizer's runtime),
// and every call that should find the graph absent would reach the real one. It is kept out of
// reach for every test of the program, whatever the tree holds.
#include <gtest/gtest.h>

#include "osv_vlink_binding.h"

namespace {

void *OpenNoGraph(const char *) { return nullptr; }

osv::VlinkLoader g_noGraph{OpenNoGraph, nullptr};

class NoGraphLibrary : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_noGraph.sym = osv::DefaultVlinkLoader().sym;
        osv::VlinkLoaderSeam().store(&g_noGraph);
    }
    void TearDown() override { osv::VlinkLoaderSeam().store(&osv::DefaultVlinkLoader()); }
};

[[maybe_unused]] ::testing::Environment *const g_noGraphEnv = ::testing::AddGlobalTestEnvironment(new NoGraphLibrary);

} // namespace
