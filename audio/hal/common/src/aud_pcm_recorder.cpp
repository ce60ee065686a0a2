// The timing recorder of every timed write or read: block and call intervals, their maxima,
// the timeout lists reported once a minute, and the armed one-minute record.
#include <atomic>

#include "aud_pcm_dev.h"
#include "vyra_audio_common.h"

namespace {

// Library-wide: the first call recorded by any device, and the once-only short-block line.
std::atomic<bool> g_firstCallRecorded{false};
std::atomic<bool> g_shortBlockLogged{false};

void AppendTimeout(AudPcmTimeoutList *list, uint32_t us)
{
    list->total++;
    if (list->index > AUD_PCM_RECORD_NUM - 1) {
        list->index = 0;
        return;
    }
    list->ms[list->index++] = us / 1000u;
}

void Report(AudPcmDevInfo *d, AudPcmTimeoutList *list, const char *what)
{
    if (list->index == 0) {
        return;
    }
    AudStrBuff *text = AudStrBuffCreate(1024);
    if (text == nullptr) {
        return;
    }
    uint32_t n = list->index < AUD_PCM_REPORT_ENTRIES ? list->index : AUD_PCM_REPORT_ENTRIES;
    for (uint32_t i = 0; i < n; ++i) {
        AudStrBuffAppend(text, i == 0 ? "%u" : ",%u", list->ms[i]);
    }
    AUD_HAL_LOG(2, "pcmDirect:%s, pcmDev:%s 1min %s timeoutCnt:%u, times(ms):[%s...]", AudGetPcmDirectName(d->direction),
                d->pcmName, what, list->total, AudStrBufStr(text));
    AudStrBuffDestroy(text);
    list->index = 0;
}

}  // namespace

void AudRecordPcmBlockTime(AudPcmDevInfo *device, int64_t beforeSec, int64_t beforeUsec, int64_t afterSec,
                           int64_t afterUsec)
{
    AUD_CHECK_PTR(device, );
    AudPcmDevInfo *d = device;
    int64_t block = (afterSec - beforeSec) * 1000000LL + (afterUsec - beforeUsec);
    int64_t call = 0;
    if (d->lastStartSec != 0 || d->lastStartUsec != 0) {
        call = (beforeSec - d->lastStartSec) * 1000000LL + (beforeUsec - d->lastStartUsec);
    }
    d->lastStartSec = beforeSec;
    d->lastStartUsec = beforeUsec;
    if (!g_firstCallRecorded.exchange(true)) {
        block = 0;
        call = 0;
    }
    uint32_t blockUs = block < 0 ? 0u : static_cast<uint32_t>(block > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : block);
    uint32_t callUs = call < 0 ? 0u : static_cast<uint32_t>(call > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : call);
    d->pcmBlockTime = blockUs;
    d->pcmCallTime = callUs;
    d->runTimes++;
    if (blockUs < 1000u && !g_shortBlockLogged.exchange(true)) {
        AUD_HAL_LOG(2, "pcmDirect:%s, pcmDev:%s pcmBlockTime[%u us]", AudGetPcmDirectName(d->direction), d->pcmName,
                    blockUs);
    }
    if (blockUs > d->pcmMaxBlockTime) {
        d->pcmMaxBlockTime = blockUs;
    }
    if (callUs > d->pcmMaxCallTime) {
        d->pcmMaxCallTime = callUs;
    }
    if (blockUs > d->halBlockMaxTime) {
        d->blockTimeOut++;
        AppendTimeout(&d->blockTimeoutList, blockUs);
    }
    if (blockUs < 1000u) {
        d->blockTimeLess++;
    }
    if (callUs > d->halBlockMaxTime) {
        d->callTimeOut++;
        AppendTimeout(&d->callTimeoutList, callUs);
    }
    if (d->runTimes % AUD_PCM_RECORD_NUM == 0) {
        Report(d, &d->blockTimeoutList, "block");
        Report(d, &d->callTimeoutList, "call");
    }
    const uint32_t at = d->recordIndex.load();
    if (d->enaleTimeRecord.load() != 0 && at < AUD_PCM_RECORD_NUM) {
        d->callTimes[at] = callUs;
        d->blockTimes[at] = blockUs;
        if (at + 1 >= AUD_PCM_RECORD_NUM) {
            d->recordIndex.store(0);
            d->enaleTimeRecord.store(0);
        } else {
            d->recordIndex.store(at + 1);
        }
    }
}
