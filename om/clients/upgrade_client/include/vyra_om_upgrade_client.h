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
#include "libvyra_om_upgrade_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An upgrade event callback: (flag, two further words, data). Never called here. */
typedef void (*VyraOmUpgradeNotifyFunc)(uint32_t flag, uint32_t value1, uint32_t value2, const void *data);

VYRA_OM_UPGRADE_CLIENT_API void VyraOmUpgradeClientUnInit(void);
VYRA_OM_UPGRADE_CLIENT_API void VyraOmUpgradeNotifyCallback(VyraOmUpgradeNotifyFunc callback);

VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeGetVersion(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeClientInit(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeClientJniInit(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeImport(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeNotifyDownload(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeNotifyDownloadUpf(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeGetSystemInfo(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeGetNewPackageInfo(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeIsCanUpgrade(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeIsUpgrading(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeIsNeedUpgrade(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeReportResult(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeImmSearchPkg(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeEnableCtrl(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeStart(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeCancel(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeUsbFlashStart(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeUsbFlashCancel(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeInitContext(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeGetContext(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeSetContext(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeLater(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradePause(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeResume(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeGetUpgPolicyFromPkgHeader(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeSetDataClearResult(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeEnableRollback(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeGetRollbackVersion(void);
VYRA_OM_UPGRADE_CLIENT_API int VyraOmUpgradeGetLastSilenceAction(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_UPGRADE_CLIENT_H */
