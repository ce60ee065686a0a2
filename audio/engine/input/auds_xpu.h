/*
 * The offload task AUDXPU: runs signal-processing requests of the input task and the sound
 * localisation task on an accelerator through outside DSP libraries named in the `dspcapacity`
 * configuration section. A requester puts {its semaphore, its request} into Q_XPU_DSP_IN_DATA,
 * sends message 1269 and waits; AUDXPU answers every waiting request in one batch of at most 20.
 * Without a DSP library every output buffer is zeroed and every semaphore posted.
 *
 * A requester never waits longer than its bound: AudXpuRequest gives up after the time-out,
 * clears the output and counts it, so the 8 ms input step goes on when AUDXPU is slow or gone.
 */
#ifndef AUDS_XPU_H
#define AUDS_XPU_H

#include <stdint.h>

#include "vyra_os_msg.h"
#include "vyra_os_sem.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
#include <atomic>
extern "C" {
#endif

#define AUDXPU_TASK_ID 27u
#define AUDXPU_MAX_REQUESTS 20u
#define AUDXPU_MAX_DSP 2u
/* Two 8 ms periods: the longest a requester waits for its answer. */
#define AUDXPU_WAIT_MS 16u

/* The request a DSP library reads: four words of its own, then the output; the input area, when
 * the request has one, follows (an address does not fit a word here). */
typedef struct AudDspRequest {
    uint32_t words[4];
    uint32_t outLen; /* bytes */
    void *out;
    const void *in;
} AudDspRequest;

/* Handed to every DSP's create: {micnum, beamout, micnum, 90, 48, 224, sdmode}. */
typedef struct AudDspCreateInfo {
    uint32_t micNum;
    uint32_t beamOut;
    uint32_t micNum2;
    uint32_t value90;
    uint32_t value48;
    uint32_t value224;
    uint32_t sdMode;
} AudDspCreateInfo;

typedef uint32_t (*AudDspLogFunc)(int32_t level, const char *file, uint32_t line, const char *format, ...);

/* Filled by a library's entry function; log is set by AUDXPU before the entry runs. */
typedef struct AudDspOps {
    int32_t (*create)(const AudDspCreateInfo *info); /* non-zero on success */
    int32_t (*destroy)(uint32_t unused);
    int32_t (*process)(AudDspRequest *requests, uint32_t count); /* 0 on success */
    int32_t (*control)(uint32_t cmd, void *arg);                 /* required, not called here */
    AudDspLogFunc log;
} AudDspOps;

typedef void (*AudDspEntryFunc)(AudDspOps *ops);

/* The task's entry and message handler. */
int AudXpuTaskEntry(OsTaskInfo *self);
int AudXpuMsgHandler(TagMsgBlock *osMsg);

/* Loads and creates the configured DSP libraries: 0, or 1 when a step stopped the loading. */
uint32_t AudsDspInit(void);
void AudsDspUnInit(void);
/* One batch over what waits in Q_XPU_DSP_IN_DATA (message 1269's work). */
void AudXpuDriveHifi3Dsp(void);
/* The count of DSP libraries created; the p2 of the last accepted message. */
uint32_t AudXpuGetDspCount(void);
int32_t AudXpuGetLastParam(void);

/* A requester's long-lived slot: its semaphore, its request and whether a request of it is
 * being waited for. A request given up on is cancelled: its late answer is dropped, neither
 * written into the request's output nor posted. */
typedef struct AudXpuClient {
    OsSem sem;
    uint32_t semMade;
    AudDspRequest request;
#ifdef __cplusplus
    std::atomic<uint32_t> outstanding;
#else
    uint32_t outstanding;
#endif
    uint32_t timeouts;
    uint32_t served;
} AudXpuClient;

/* Sends client->request from task srcTask and waits at most waitMs: 0 when answered, 1 when
 * the request failed (not posted, or not answered in time, when it is cancelled); on failure
 * the output buffer is cleared, the time-out counted and logged at a bounded rate. */
uint32_t AudXpuRequest(AudXpuClient *client, uint32_t srcTask, uint32_t waitMs);
/* Cancels what the client still waits for, then destroys its semaphore. */
void AudXpuClientRelease(AudXpuClient *client);
/* Time-outs of every requester so far; answers dropped because their requester gave up. */
uint32_t AudXpuGetTimeoutCount(void);
uint32_t AudXpuGetLateAnswerCount(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_XPU_H */
