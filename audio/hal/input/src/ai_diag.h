// Diagnostics of the input library: the microphone-array slot processing and the I2S counter
// checks with their event lists, the PCM-file injection, the per-device frame snapshot and the
// six debug commands.
#ifndef AI_DIAG_H
#define AI_DIAG_H

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "ai_state.h"

#define AI_SLOT_ROWS 384u
#define AI_SLOT_ROW_BYTES 768u
#define AI_SLOT_HISTORY_MAX_N 48u
#define AI_EVENT_TYPES 9u
#define AI_EVENT_ENTRIES 500u
#define AI_BAD_DATA_STORES 6u
#define AI_SNAPSHOT_BYTES 12288u
#define AI_SNAPSHOT_WAIT_MS 100u
#define AI_PCM_FILE_MAX 8u
#define AI_PCM_FILE_SAMPLES 1152u  // 384 frames of 3 channels
#define AI_DIAG_DIR_ENV "VYRA_AUDIO_DIAG_DIR"

struct AiIisCheck {
    // The previous frame's 384 counters, then the current frame's.
    uint32_t counters[2 * AI_SLOT_ROWS];
    uint32_t badSlotDataCnt;
    uint32_t frameConnectCnt;
    uint32_t continuityBadSlotCnt;
    uint32_t d0d1NotSyncCnt;
    int32_t gap;
    int32_t d0;
    int32_t d1;
    int32_t maxGap;
    uint32_t maxGapCnt;
};

struct AiSlotCheckArea {
    uint32_t ulSlotDataCnt;
    int32_t lSlotHeadIndex;
    int32_t lLostMach;
    uint8_t history[AI_SLOT_HISTORY_MAX_N * AI_SLOT_ROW_BYTES + 2u * AI_SLOT_HISTORY_MAX_N];
    AiIisCheck iis[3];
};

struct AiEventEntry {
    uint32_t valid;
    uint32_t value;
    uint32_t procCnt;
};

struct AiBadData {
    uint32_t values[2 * AI_SLOT_ROWS];
    uint32_t length;
};

struct AiDiagState {
    AiSlotCheckArea slot;
    AiEventEntry events[AI_EVENT_TYPES][2][AI_EVENT_ENTRIES];
    AiBadData badData[AI_BAD_DATA_STORES];
    std::atomic<uint32_t> snapshotRequest[AI_PCM_DEV_NUM];
    uint8_t snapshot[AI_PCM_DEV_NUM][AI_SNAPSHOT_BYTES];
    FILE *files[AI_PCM_FILE_MAX];
    uint8_t fileEnded[AI_PCM_FILE_MAX];
    FILE *singleFile;
    int32_t fileSetTerminal;  // the terminal type the set was chosen for, -1 before
};

AiDiagState &AiDiag();
void AiClearSlotCheckArea();
// The capture routine's part: the snapshot of a requested frame.
void AiTakeSnapshot(uint32_t id, const uint8_t *frame, uint32_t bytes);
// Closes every injection file.
void AiCloseInjectionFiles();


#endif
