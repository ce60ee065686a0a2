/*
 * The engine manager task AUDMCTRL: its system configuration (copied from the XML when the task
 * starts) and what the other engine modules read of it.
 */
#ifndef AUDM_CTRL_H
#define AUDM_CTRL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AudmSysCfgInfo {
    uint32_t terminalType;
    uint32_t localCpu;
    uint32_t masterCpu;
    uint32_t codecCpu;
    uint32_t slaveNum;
    uint32_t *slaveCpus; /* slaveNum ids: that of CPU record i when it is a slave, else 0 */
} AudmSysCfgInfo;

/* Copies the system configuration from the XML record: 0, or 1 when there is none or the slave
 * list cannot be made (a slave count of 0). A second call replaces the first copy. */
uint32_t AudmInitSynCfgInfo(void);
/* Releases the slave list and zeroes the record. */
void AudmDeInitSynCfgInfo(void);
const AudmSysCfgInfo *AudmGetSysCfgInfo(void);
uint32_t AudmGetLocalCpu(void);
uint32_t AudmGetCodecCpu(void);
/* Points the engine's message sending at this configuration: the manager's local CPU, the codec
 * CPU and the slave list of the simple broadcasts. */
void AudmCtrlInstallCpuReaders(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_CTRL_H */
