/*
 * Multi-channel resampler (see acm_resample.h) over the device layer's converter, one converter
 * per channel in memory the resampler takes from its registered allocator.
 */
#include "acm_resample.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "acm_trace.h"
#include "aud_engine_msg.h"
#include "aud_pcm_dev.h"
#include "src_object.h"

// The converter's state lives in the channel memory: it must fit there.
static_assert(SRC_STATE_SIZE <= ACM_SRC_CHN_MEM_BYTES, "converter state fits one channel's memory");

// The head of one memory block; the output area follows it directly. Creation zeroes the block, so
// a null handle or null channel memory marks a channel that was not set up, and both teardown and
// processing rely on that.
struct AcmSrc {
    SrcObject *apstSrcHandle[ACM_SRC_MAX_CHN];
    void *chnMem[ACM_SRC_MAX_CHN];
    uint32_t proTimeMs;
    // Points just past this struct inside the same block, so it is never released on its own.
    uint8_t *outBuf;
    uint32_t chnNum;
    uint32_t sampleBytes;
};

namespace {

constexpr int32_t kSlaveLogLevel = 3;

// The mutex only serializes registration. Allocation, release and tracing load the atomics without
// taking it.
struct MemFuncs {
    std::mutex mu;
    std::atomic<AcmSrcMallocFunc> malloc{nullptr};
    std::atomic<AcmSrcFreeFunc> free{nullptr};
    std::atomic<AcmSrcPrintFunc> print{nullptr};
};
MemFuncs g_mem;
// Indexed by trace level. All start off, so even errors are not printed until AcmSrc_SetTrace
// switches their level on.
std::atomic<bool> g_trace[3] = {{false}, {false}, {false}};

void Trace(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

void Trace(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    // The range test must come first, since level indexes g_trace. Relaxed order is enough because
    // the flag guards no other data.
    if (level > ACM_SRC_TRACE_INFO || !g_trace[level].load(std::memory_order_relaxed)) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    AcmTraceVPrint(g_mem.print.load(), level, file, line, "<ACM_SRC>", format, ap);
    va_end(ap);
}

#define SRC_ERR(...) Trace(ACM_SRC_TRACE_ERR, __FILE__, __LINE__, __VA_ARGS__)
#define SRC_INFO(...) Trace(ACM_SRC_TRACE_INFO, __FILE__, __LINE__, __VA_ARGS__)
// Creation failures go to the engine's slave log.
#define SRC_SLAVE(...) (void)AudsSlaveLog(kSlaveLogLevel, __FILE__, __LINE__, __VA_ARGS__)
#define SRC_CHECK_LINE "Check pointer Failed ! %s is NULL ~!"

void *Alloc(size_t size, uint32_t line)
{
    AcmSrcMallocFunc fn = g_mem.malloc.load();
    if (fn == nullptr) {
        // Goes to the slave log because the library's own print hook is registered together with
        // the allocator.
        SRC_SLAVE("ACM SRC Malloc Func Is Null, Malloc Failed!");
        return nullptr;
    }
    return fn(size, __FILE__, line);
}

void Release(void *block, uint32_t line)
{
    AcmSrcFreeFunc fn = g_mem.free.load();
    if (fn == nullptr) {
        SRC_ERR("ACM SRC Free Func Is Null, Free Failed!");
        return;
    }
    fn(block, __FILE__, line);
}

size_t OutAreaBytes(uint32_t chnNum, uint32_t sampleBytes)
{
    // Widening the first factor makes the whole product size_t. Two channels of 2-byte samples
    // need 2 * 3072 * 2 = 12288 bytes; the maximum, six channels of 4 bytes, is 73728.
    return size_t{chnNum} * ACM_SRC_OUT_SAMPLES * sampleBytes;
}

// Takes down the channels set up so far, then the block.
void TakeDown(AcmSrc *src, uint32_t chnNum, bool slaveLog)
{
    for (uint32_t c = 0; c < chnNum; ++c) {
        if (src->apstSrcHandle[c] != nullptr) {
            // The converter goes before its memory, because its state lives there. A failed delete
            // is only logged, and teardown carries on with the other channels and the block.
            const int32_t r = SRC_Delete(src->apstSrcHandle[c]);
            if (r != SRC_OK) {
                if (slaveLog) {
                    SRC_SLAVE("Del SRC Hanlde Failed! enChnNumSub[%#x] lRet[0x%x]", c, static_cast<uint32_t>(r));
                } else {
                    SRC_ERR("Del SRC Hanlde Failed! enChnNum[%#x] lRet[0x%x]", c, static_cast<uint32_t>(r));
                }
            }
            src->apstSrcHandle[c] = nullptr;
        }
        // Tested apart from the handle: when SRC_Create fails, the channel has memory but no
        // converter.
        if (src->chnMem[c] != nullptr) {
            Release(src->chnMem[c], __LINE__);
            src->chnMem[c] = nullptr;
        }
    }
    Release(src, __LINE__);
}

}  // namespace

extern "C" uint32_t AcmSrc_RegMemFunc(AcmSrcMallocFunc pfnMalloc, AcmSrcFreeFunc pfnFree, AcmSrcPrintFunc pfDebugFunc)
{
    const struct {
        bool missing;
        const char *name;
    } args[] = {{pfnMalloc == nullptr, "pfnMalloc"}, {pfnFree == nullptr, "pfnFree"}, {pfDebugFunc == nullptr, "pfDebugFunc"}};
    for (const auto &a : args) {
        if (a.missing) {
            SRC_ERR(SRC_CHECK_LINE, a.name);
            return ACM_SRC_ERR_NULL;
        }
    }
    std::lock_guard<std::mutex> lock(g_mem.mu);
    // Checked under the lock so that two concurrent registrations cannot both find the slots
    // empty. Nothing clears the slots, so the first set stays for the life of the process.
    if (g_mem.malloc.load() != nullptr || g_mem.free.load() != nullptr || g_mem.print.load() != nullptr) {
        SRC_ERR("Src Mem Pro Func Has Reg!!!");
        return ACM_SRC_ERR_PARAM;
    }
    g_mem.malloc.store(pfnMalloc);
    g_mem.free.store(pfnFree);
    g_mem.print.store(pfDebugFunc);
    SRC_INFO("Reg Mem Func Success!!!");
    return ACM_SRC_OK;
}

extern "C" uint32_t AcmSrc_SetTrace(uint32_t level, uint32_t on)
{
    if (level > ACM_SRC_TRACE_INFO) {
        SRC_ERR("Invalid Trace CMD, enType[0x%x]", level);
        return ACM_SRC_ERR_PARAM;
    }
    g_trace[level].store(on != 0u);
    return ACM_SRC_OK;
}

// Checks the arguments, then takes one block for the struct and output area and one more per
// channel. The rates are codes, not Hz. A proTimeMs of 0 is accepted; such a resampler takes only
// blocks that round down to 0 ms.
extern "C" AcmSrc *AcmSrc_Create(uint32_t chnNum, uint32_t inRate, uint32_t outRate, uint32_t proTimeMs,
                                 uint32_t sampleBytes)
{
    if (inRate > ACM_SRC_RATE_MAX || outRate > ACM_SRC_RATE_MAX) {
        SRC_SLAVE("Invalid Sample, In[0x%x] Out[0x%x]", inRate, outRate);
        return nullptr;
    }
    if (chnNum < 1u || chnNum > ACM_SRC_MAX_CHN) {
        SRC_SLAVE("Invalid ChnNum, Create SRC Failed! enInChnNum[0x%x]", chnNum);
        return nullptr;
    }
    if (proTimeMs > ACM_SRC_MAX_PRO_TIME_MS) {
        SRC_SLAVE("Bad Param, SrcProTimeMs[%d] > ACM_SRC_MAX_PRO_TIME_MS", static_cast<int>(proTimeMs));
        return nullptr;
    }
    // The output area is sized for 2- and 4-byte samples only.
    if (sampleBytes != 2u && sampleBytes != 4u) {
        SRC_SLAVE("Bad Param, SampleBytes[%u]", sampleBytes);
        return nullptr;
    }
    const size_t total = sizeof(AcmSrc) + OutAreaBytes(chnNum, sampleBytes);
    AcmSrc *src = static_cast<AcmSrc *>(Alloc(total, __LINE__));
    if (src == nullptr) {
        SRC_SLAVE("malloc Error, SRC Create Failed");
        return nullptr;
    }
    memset(src, 0, total);
    src->outBuf = reinterpret_cast<uint8_t *>(src) + sizeof(AcmSrc);
    src->chnNum = chnNum;
    src->sampleBytes = sampleBytes;
    for (uint32_t c = 0; c < chnNum; ++c) {
        src->chnMem[c] = Alloc(ACM_SRC_CHN_MEM_BYTES, __LINE__);
        if (src->chnMem[c] == nullptr) {
            SRC_SLAVE("malloc Error, SRC Create Failed");
            TakeDown(src, c, true);
            return nullptr;
        }
        // The converter's state in the channel memory (memory mode 1).
        SrcParams params{};
        params.stateSize = SRC_STATE_SIZE;
        params.stateBuffer = src->chnMem[c];
        params.memMode = 1u;
        params.inRateIdx = inRate;
        params.outRateIdx = outRate;
        params.sampleMode = sampleBytes == 4u ? 1u : 0u;
        int32_t error = SRC_OK;
        src->apstSrcHandle[c] = SRC_Create(&g_SrcFxns, &params, &error);
        if (src->apstSrcHandle[c] == nullptr) {
            SRC_SLAVE("SRC Create Failed! in[0x%x] out[0x%x] ret[0x%x] ", inRate, outRate, static_cast<uint32_t>(error));
            // Channel c already owns memory here, so it is included: if channel 1 fails, channels
            // 0 and 1 are taken down. After a failed allocation above, channel c owns nothing and
            // plain c is enough.
            TakeDown(src, c + 1u, true);
            return nullptr;
        }
    }
    src->proTimeMs = proTimeMs;
    SRC_INFO("SRC Create OK! In[%d] Out[%d] ProTimeMs[%d]", static_cast<int>(inRate), static_cast<int>(outRate),
             static_cast<int>(proTimeMs));
    return src;
}

// Runs each channel's block through its own converter into the shared output area. The two results
// are written only when every channel succeeds, so on an error they keep the caller's values,
// although earlier channels may already have been converted.
extern "C" uint32_t AcmSrc_Process(AcmSrc *acmSrcHandle, const void *pwInData, uint32_t inSamples, uint32_t chnNum,
                                   uint32_t inRate, void **ppwOutData, uint32_t *pulOutMonoSampleNum, uint32_t outRate)
{
    const struct {
        bool missing;
        const char *name;
    } args[] = {{acmSrcHandle == nullptr, "acmSrcHandle"},
                {pwInData == nullptr, "pwInData"},
                {ppwOutData == nullptr, "ppwOutData"},
                {pulOutMonoSampleNum == nullptr, "pulOutMonoSampleNum"}};
    for (const auto &a : args) {
        if (a.missing) {
            SRC_ERR(SRC_CHECK_LINE, a.name);
            return ACM_SRC_ERR_NULL;
        }
    }
    if (inRate > ACM_SRC_RATE_MAX || outRate > ACM_SRC_RATE_MAX) {
        SRC_ERR("Bad Sample Rate, SRC Proc Failed! InSampleRate[0x%x] OutSampleRate[0x%x]", inRate, outRate);
        return ACM_SRC_ERR_PARAM;
    }
    if (chnNum > ACM_SRC_MAX_PROC_CHN) {
        SRC_ERR("Bad ChnNum, Src Proc Failed! enInChnNum[0x%x]", chnNum);
        return ACM_SRC_ERR_PARAM;
    }
    const uint32_t inHz = AudioGetSampleRateByIdx(inRate);
    const uint32_t outHz = AudioGetSampleRateByIdx(outRate);
    // Whole milliseconds, rounded down: 1000 samples at 48000 Hz give 1000 / 48 = 20. The division
    // needs a rate of at least 1000 Hz; the lowest code stands for 8000.
    const uint32_t inDataTimeMs = inSamples / (inHz / 1000u);
    if (inDataTimeMs > acmSrcHandle->proTimeMs) {
        SRC_ERR("Pro Time Out Of Range, Src Proc Failed! InDataTimsMs[%d] SrcProTimeMs[%d]",
                static_cast<int>(inDataTimeMs), static_cast<int>(acmSrcHandle->proTimeMs));
        return ACM_SRC_ERR_PARAM;
    }
    // The output area holds ACM_SRC_OUT_SAMPLES per channel: a block whose output would not fit
    // is refused before the converter writes past it.
    const uint64_t expected = (uint64_t{inSamples} * outHz + inHz - 1u) / inHz;
    // The count is rounded up and computed in 64 bits. From 8000 to 48000 Hz, 512 samples give
    // exactly 3072 and pass, while 513 give 3078 and are refused, although 513 / 8 = 64 ms can
    // still pass the time limit.
    if (expected > ACM_SRC_OUT_SAMPLES) {
        SRC_ERR("Out Samples Out Of Range, Src Proc Failed! InSampleNum[%u] OutSampleNum[%u] Max[%u]", inSamples,
                static_cast<uint32_t>(expected), ACM_SRC_OUT_SAMPLES);
        return ACM_SRC_ERR_PARAM;
    }
    const uint32_t bytes = acmSrcHandle->sampleBytes;
    const uint8_t *in = static_cast<const uint8_t *>(pwInData);
    uint8_t *out = acmSrcHandle->outBuf;
    uint32_t outSamples = 0u;
    for (uint32_t c = 0; c < chnNum; ++c) {
        // Channels beyond those created have a null handle from the zeroed struct, so a call for
        // more channels than were set up ends here.
        SrcObject *h = c < ACM_SRC_MAX_CHN ? acmSrcHandle->apstSrcHandle[c] : nullptr;
        if (h == nullptr) {
            SRC_ERR("SRC Process Failed! pstSrcObj->apstSrcHandle is NULL");
            return ACM_SRC_ERR_PARAM;
        }
        int32_t n = 0;
        // Input channels lie inSamples apart, output channels as far apart as the previous
        // channel's output count. With 2-byte samples, 160 in and 480 out, channel 1 reads at byte
        // 320 and writes at byte 960. The planar layout depends on all channels yielding the same
        // count.
        const int32_t r = SRC_Process(h, in + size_t{c} * inSamples * bytes, static_cast<int32_t>(inSamples), inRate,
                                      out + size_t{c} * outSamples * bytes, &n, outRate);
        if (r != SRC_OK) {
            SRC_ERR("SRC Process Failed! InSampleNum[%d] InSampleRate[0x%x] OutSampleRate[0x%x] lRet[0x%x]",
                    static_cast<int>(inSamples), inRate, outRate, static_cast<uint32_t>(r));
            return ACM_SRC_ERR_PROC;
        }
        outSamples = static_cast<uint32_t>(n);
    }
    *ppwOutData = out;
    *pulOutMonoSampleNum = outSamples;
    return ACM_SRC_OK;
}

// Also frees the output area, so a pointer handed out by AcmSrc_Process is invalid afterwards.
// Failures go to the library's own trace, not to the slave log.
extern "C" void AcmSrc_Delete(AcmSrc *acmSrcHandle)
{
    if (acmSrcHandle == nullptr) {
        SRC_ERR(SRC_CHECK_LINE, "acmSrcHandle");
        return;
    }
    TakeDown(acmSrcHandle, acmSrcHandle->chnNum, false);
}
