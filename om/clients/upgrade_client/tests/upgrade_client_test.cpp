// Every upgrade call answers 0 at once, bound the way a service binds it, and the event
// callback is never called.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "vyra_om_upgrade_client.h"
#include "vyra_test_paths.h"

namespace {

// Two tests approach the same client from different sides: the first loads the shared library at
// run time and looks its functions up by name, the second calls the functions directly. Count
// bumps g_events, which the second test reads at its end; nothing resets the counter.
int g_events = 0;
void Count(uint32_t, uint32_t, uint32_t, const void *)
{
    ++g_events;
}

TEST(UpgradeClientTest, EveryQueryAndCommandAnswersZero)
{
    // RTLD_NOW resolves the library's undefined functions during loading, so a missing one fails
    // here with the dlerror text and not at a later call.
    void *lib = dlopen(UPGRADE_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char *names[] = {
        "VyraOmUpgradeGetVersion",
        "VyraOmUpgradeClientInit",
        "VyraOmUpgradeClientJniInit",
        "VyraOmUpgradeImport",
        "VyraOmUpgradeNotifyDownload",
        "VyraOmUpgradeNotifyDownloadUpf",
        "VyraOmUpgradeGetSystemInfo",
        "VyraOmUpgradeGetNewPackageInfo",
        "VyraOmUpgradeIsCanUpgrade",
        "VyraOmUpgradeIsUpgrading",
        "VyraOmUpgradeIsNeedUpgrade",
        "VyraOmUpgradeReportResult",
        "VyraOmUpgradeImmSearchPkg",
        "VyraOmUpgradeEnableCtrl",
        "VyraOmUpgradeStart",
        "VyraOmUpgradeCancel",
        "VyraOmUpgradeUsbFlashStart",
        "VyraOmUpgradeUsbFlashCancel",
        "VyraOmUpgradeInitContext",
        "VyraOmUpgradeGetContext",
        "VyraOmUpgradeSetContext",
        "VyraOmUpgradeLater",
        "VyraOmUpgradePause",
        "VyraOmUpgradeResume",
        "VyraOmUpgradeGetUpgPolicyFromPkgHeader",
        "VyraOmUpgradeSetDataClearResult",
        "VyraOmUpgradeEnableRollback",
        "VyraOmUpgradeGetRollbackVersion",
        "VyraOmUpgradeGetLastSilenceAction",
    };
    for (const char *n : names) {
        SCOPED_TRACE(n);
        // The cast drops whatever signature the header declares, so a name belongs in this list
        // only if it can be called without arguments and returns int.
        auto fn = reinterpret_cast<int (*)(void)>(dlsym(lib, n));
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(fn(), 0);
    }
    // These two are looked up but not called here; the next test calls both.
    EXPECT_NE(dlsym(lib, "VyraOmUpgradeClientUnInit"), nullptr);
    EXPECT_NE(dlsym(lib, "VyraOmUpgradeNotifyCallback"), nullptr);
    dlclose(lib);
}

TEST(UpgradeClientTest, StartAndCallbackRegistrationRaiseNoEvent)
{
    EXPECT_EQ(VyraOmUpgradeClientInit(), 0);
    VyraOmUpgradeNotifyCallback(Count);
    EXPECT_EQ(VyraOmUpgradeIsNeedUpgrade(), 0);
    EXPECT_EQ(VyraOmUpgradeStart(), 0);
    VyraOmUpgradeClientUnInit();
    // Checked after UnInit, so an event raised during shutdown would count too.
    EXPECT_EQ(g_events, 0);
}

}  // namespace
