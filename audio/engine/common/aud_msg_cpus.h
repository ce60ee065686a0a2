/*
 * Where the engine's messages go: the CPU ids the sending functions address. The engine manager
 * and the service control task own these ids (they come from the engine's XML configuration and
 * the CPU-resource table); they hand the message layer one table of readers at start-up. Until
 * then every CPU id reads 0 (this process) and the three CPU lists are empty.
 */
#ifndef AUD_MSG_CPUS_H
#define AUD_MSG_CPUS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Longest CPU list a broadcast walks. */
#define AUD_MSG_MAX_CPUS 16u

typedef struct AudMsgCpuReaders {
    uint32_t (*audmLocalCpu)(void);     /* the engine manager's local CPU */
    uint32_t (*codecCpu)(void);         /* the codec CPU */
    uint32_t (*audmCpuOfService)(void); /* the CPU hosting AUDMCTRL, as a service task sees it */
    uint32_t (*serviceLocalCpu)(void);  /* the service task's local CPU */
    /* Each list writes at most max ids and returns how many it wrote. */
    uint32_t (*slaveCpus)(uint32_t *ids, uint32_t max);    /* the slave CPUs (simple broadcast) */
    uint32_t (*resourceCpus)(uint32_t *ids, uint32_t max); /* the CPU-resource table (data broadcast) */
    uint32_t (*configCpus)(uint32_t *ids, uint32_t max);   /* the configuration's CPU records */
} AudMsgCpuReaders;

/* Installs the readers (copied; a null entry, or a null table, reads as the defaults above). */
void AudMsgSetCpuReaders(const AudMsgCpuReaders *readers);

/* Installs the non-null entries only and keeps the others, so that the modules owning
 * different ids (the manager's configuration, the CPU-resource table, the service task) can
 * each install their own. */
void AudMsgUpdateCpuReaders(const AudMsgCpuReaders *readers);

#ifdef __cplusplus
}
#endif

#endif /* AUD_MSG_CPUS_H */
