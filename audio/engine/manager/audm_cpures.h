/*
 * The engine manager's CPU-resource table: the CPUs that run engine service tasks, which of them
 * reported that they started (MSG_SLAVE_INIT_OK) and that they are configured
 * (MSG_SLAVE_CFG_OK). Once every CPU has started, each gets its 24-byte entry as MSG_CPU_CONFIG;
 * once every CPU is configured, the engine start completes. Runs on AUDMCTRL.
 */
#ifndef AUDM_CPURES_H
#define AUDM_CPURES_H

#include <stdint.h>

#include "audm_data_blocks.h"
#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the table from the XML CPU list: 0, or 1 on failure. */
uint32_t AudmInitCpuRes(void);
void AudmDelCpuRes(void);
/* Sends MSG_CPU_CONFIG to every started CPU not yet configured: 0, or 1 on failure. */
uint32_t AudmCtrlProCpuResCfg(void);
/* sdwParam1 the CPU id, sdwParam2 its status. */
void AudmCtrlProSlaveInitOk(AudSerMsg *msg);
void AudmCtrlProSlaveCfgOk(AudSerMsg *msg);

/* The table's CPU ids in order (at most max): how many were written. Serves the data broadcast. */
uint32_t AudmGetCpuResIds(uint32_t *ids, uint32_t max);
/* A copy of the entry of that CPU: 1, or 0 when none. */
uint32_t AudmGetCpuResEntry(uint32_t cpuId, AudmCpuResEntry *out);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_CPURES_H */
