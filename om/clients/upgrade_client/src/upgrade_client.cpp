/*
 * The upgrade client without an upgrade service: every call answers at once.
 */
#include "vyra_om_upgrade_client.h"

// Answers every upgrade call with an empty body or a constant 0. Nothing is stored between calls,
// so set-up and tear-down may be left out, repeated or called in any order without changing a
// later answer. The functions have C linkage, so their exported names stay plain.
extern "C" void VyraOmUpgradeClientUnInit(void) {}

extern "C" void VyraOmUpgradeNotifyCallback(VyraOmUpgradeNotifyFunc callback)
{
    // No upgrade events exist here, so the callback is not kept.
    (void)callback;
}

// The 0 is a constant, not a version read from somewhere.
extern "C" int VyraOmUpgradeGetVersion(void) { return 0; }
extern "C" int VyraOmUpgradeClientInit(void) { return 0; }
extern "C" int VyraOmUpgradeClientJniInit(void) { return 0; }
extern "C" int VyraOmUpgradeImport(void) { return 0; }
extern "C" int VyraOmUpgradeNotifyDownload(void) { return 0; }
extern "C" int VyraOmUpgradeNotifyDownloadUpf(void) { return 0; }
extern "C" int VyraOmUpgradeGetSystemInfo(void) { return 0; }
extern "C" int VyraOmUpgradeGetNewPackageInfo(void) { return 0; }
extern "C" int VyraOmUpgradeIsCanUpgrade(void) { return 0; }
// Stays 0 even after the start call below, since no call records that an upgrade was begun.
extern "C" int VyraOmUpgradeIsUpgrading(void) { return 0; }
extern "C" int VyraOmUpgradeIsNeedUpgrade(void) { return 0; }
extern "C" int VyraOmUpgradeReportResult(void) { return 0; }
extern "C" int VyraOmUpgradeImmSearchPkg(void) { return 0; }
extern "C" int VyraOmUpgradeEnableCtrl(void) { return 0; }
extern "C" int VyraOmUpgradeStart(void) { return 0; }
extern "C" int VyraOmUpgradeCancel(void) { return 0; }
extern "C" int VyraOmUpgradeUsbFlashStart(void) { return 0; }
extern "C" int VyraOmUpgradeUsbFlashCancel(void) { return 0; }
// No context exists behind this call and the next two: the set call stores nothing, and the get
// call returns only the result 0.
extern "C" int VyraOmUpgradeInitContext(void) { return 0; }
extern "C" int VyraOmUpgradeGetContext(void) { return 0; }
extern "C" int VyraOmUpgradeSetContext(void) { return 0; }
extern "C" int VyraOmUpgradeLater(void) { return 0; }
extern "C" int VyraOmUpgradePause(void) { return 0; }
extern "C" int VyraOmUpgradeResume(void) { return 0; }
extern "C" int VyraOmUpgradeGetUpgPolicyFromPkgHeader(void) { return 0; }
extern "C" int VyraOmUpgradeSetDataClearResult(void) { return 0; }
extern "C" int VyraOmUpgradeEnableRollback(void) { return 0; }
extern "C" int VyraOmUpgradeGetRollbackVersion(void) { return 0; }
extern "C" int VyraOmUpgradeGetLastSilenceAction(void) { return 0; }
