/*
 * The upgrade client.
 *
 * There is no upgrade service on this platform; the services that link this client (network
 * management, media process, audio, video, certificates) start and run with every call
 * answering at once: nothing is read, written, started or sent, and every argument is ignored.
 *
 * Results: 0.
 */
#ifndef VYRA_OM_UPGRADE_CLIENT_H
#define VYRA_OM_UPGRADE_CLIENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An upgrade event callback: (flag, two further words, data). Never called here. */
typedef void (*VyraOmUpgradeNotifyFunc)(uint32_t flag, uint32_t value1, uint32_t value2, const void *data);

void VyraOmUpgradeClientUnInit(void);
void VyraOmUpgradeNotifyCallback(VyraOmUpgradeNotifyFunc callback);

int VyraOmUpgradeGetVersion(void);
int VyraOmUpgradeClientInit(void);
int VyraOmUpgradeClientJniInit(void);
int VyraOmUpgradeImport(void);
int VyraOmUpgradeNotifyDownload(void);
int VyraOmUpgradeNotifyDownloadUpf(void);
int VyraOmUpgradeGetSystemInfo(void);
int VyraOmUpgradeGetNewPackageInfo(void);
int VyraOmUpgradeIsCanUpgrade(void);
int VyraOmUpgradeIsUpgrading(void);
int VyraOmUpgradeIsNeedUpgrade(void);
int VyraOmUpgradeReportResult(void);
int VyraOmUpgradeImmSearchPkg(void);
int VyraOmUpgradeEnableCtrl(void);
int VyraOmUpgradeStart(void);
int VyraOmUpgradeCancel(void);
int VyraOmUpgradeUsbFlashStart(void);
int VyraOmUpgradeUsbFlashCancel(void);
int VyraOmUpgradeInitContext(void);
int VyraOmUpgradeGetContext(void);
int VyraOmUpgradeSetContext(void);
int VyraOmUpgradeLater(void);
int VyraOmUpgradePause(void);
int VyraOmUpgradeResume(void);
int VyraOmUpgradeGetUpgPolicyFromPkgHeader(void);
int VyraOmUpgradeSetDataClearResult(void);
int VyraOmUpgradeEnableRollback(void);
int VyraOmUpgradeGetRollbackVersion(void);
int VyraOmUpgradeGetLastSilenceAction(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_UPGRADE_CLIENT_H */
