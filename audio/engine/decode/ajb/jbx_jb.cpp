/*
 * The adaptive jitter buffer's interface: the memory block, creation and initialisation, packet
 * insertion with its ownership rules, the statistics and the process-wide state.
 */
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "aud_wire.h"
#include "jbx_jb_internal.h"
#include "jbx_jb_pcm_helpers.h"

namespace {

/* Written once by the first creation; read by every buffer afterwards. */
struct ProcessState {
    // std::call_once runs its body a single time per process, so the log level and callbacks given
    // to the first creation serve every later buffer, whatever those creations pass in. The
    // members from aiLock down are different: they change as the outside library's instance comes
    // and goes.
    std::once_flag once;
    uint32_t logLevel = 0;
    JbxPrintFunc print = nullptr;
    JbxPacketFreeFunc freePacket = nullptr;
    JbxTimeFunc time = nullptr;
    JbxReservedFunc reserved1 = nullptr;
    JbxReservedFunc reserved2 = nullptr;
    std::mutex aiLock; /* creation and destruction of the outside library's instance */
    // At most one instance exists in the process. It lives in the memory block of the buffer that
    // created it, and that buffer has ownsAi set. The three values are atomic because several
    // functions read them without taking aiLock.
    std::atomic<void *> aiInstance{nullptr};
    std::atomic<uint32_t> aiInitialised{0};
    std::atomic<uint32_t> aiActive{0};
};

// The function-local static is built on first use, so the state is ready even when a log or
// version call comes before any creation.
ProcessState &Process()
{
    static ProcessState state;
    return state;
}

// A handle is good when its self field holds its own address. JBX_JB_Create sets the field as its
// last step and JBX_JB_Destroy clears it, so a half-built or destroyed buffer is refused. The test
// reads the record, so the memory behind a non-null handle must still be readable.
bool Valid(const JbxJb *jb)
{
    return jb != nullptr && jb->self == jb;
}

bool RateSupported(uint32_t rate)
{
    return rate == 8000u || rate == 16000u || rate == 32000u || rate == 48000u;
}

// Handed to the outside library as its log function. Messages go out at JBX_JB_LOG_1, and text
// beyond 2047 characters is cut by vsnprintf.
void AiLog(const char *format, ...)
{
    ProcessState &ps = Process();
    if (ps.print == nullptr || ps.logLevel == 0u || format == nullptr) {
        return;
    }
    char text[2048];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ps.print(JBX_JB_LOG_1, text);
}

// Both callers hold aiLock, which keeps a concurrent creation or initialisation from seeing the
// three values half cleared.
void ClearAi()
{
    ProcessState &ps = Process();
    ps.aiInstance.store(nullptr);
    ps.aiInitialised.store(0);
    ps.aiActive.store(0);
}

/* Concealment type 2 needs the outside library; without it the buffer uses the decoder's. */
uint32_t BindAi(JbxJb *jb, uint32_t plcType)
{
    ProcessState &ps = Process();
    std::lock_guard<std::mutex> lock(ps.aiLock);
    void *instance = ps.aiInstance.load();
    // The instance is initialised by whichever buffer reaches this point first, even one that
    // asked for the decoder's concealment; the flag passed is then 0. After a failure
    // aiInitialised stays 0, so the next JBX_JB_Init tries again.
    if (instance != nullptr && ps.aiInitialised.load() == 0u) {
        const int32_t rc = JbxAiPlcAsyncInit(instance, plcType == JBX_JB_PLC_AI ? 1 : 0);
        if (rc != 0) {
            JbxJbLog(JBX_JB_LOG_1, "AIPLC_Init failed: %d; Falling back to opus PLC...", rc);
            // This code means the instance cannot be kept: it is destroyed and the process state
            // emptied, so that a later JBX_JB_Create can build a new one.
            if (rc == JBX_JB_REINIT) {
                (void)JbxAiPlcAsyncDestroy(instance);
                ClearAi();
                jb->ownsAi = 0;
            }
            ps.aiActive.store(0);
            return JBX_JB_PLC_DECODER;
        }
        ps.aiInitialised.store(1);
        ps.aiActive.store(1);
        JbxJbLog(JBX_JB_LOG_1, "Init elapse: %f (ms)\r\n", 0.0);
    }
    // Type 2 stands only while an instance exists and is active. JBX_JB_SetAiPlcActive can switch
    // the active word off, in which case the next JBX_JB_Init asking for type 2 gets the decoder's
    // concealment.
    if (plcType == JBX_JB_PLC_AI && (ps.aiInstance.load() == nullptr || ps.aiActive.load() == 0u)) {
        return JBX_JB_PLC_DECODER;
    }
    return plcType;
}

}  // namespace

// A message passes when its level is not above the configured one: with logLevel 1 a level 2
// message is dropped, and logLevel 0 silences everything. Before the first creation there is no
// print function and the call does nothing. Text is cut at 1023 characters.
void JbxJbLog(int32_t level, const char *format, ...)
{
    ProcessState &ps = Process();
    if (ps.print == nullptr || ps.logLevel == 0u || ps.logLevel < static_cast<uint32_t>(level)) {
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ps.print(level, text);
}

// Returns 0 until the first creation has supplied the clock.
uint32_t JbxJbNowMs(void)
{
    JbxTimeFunc time = Process().time;
    return time != nullptr ? time() : 0u;
}

void JbxJbFreePacket(void *packet)
{
    JbxPacketFreeFunc release = Process().freePacket;
    if (packet != nullptr && release != nullptr) {
        release(packet);
    }
}

// The caller must offer the full JBX_JB_VERSION_SIZE even if the text is shorter, because that
// constant, not size, bounds the write.
extern "C" int32_t JBX_JB_GetVersion(char *buffer, int32_t size)
{
    if (buffer == nullptr || size < JBX_JB_VERSION_SIZE) {
        return JBX_JB_ERR;
    }
    (void)std::snprintf(buffer, JBX_JB_VERSION_SIZE, "%s", JBX_JB_VERSION_TEXT);
    return JBX_JB_OK;
}

// The answer depends on the moment: while no instance exists it includes room for one, since
// JBX_JB_Create places the instance directly behind the block. Ask right before creating, with no
// other creation or destruction in between, or the size may not match what creation uses.
extern "C" uint32_t JBX_JB_GetMemorySize(void)
{
    const uint32_t ai = Process().aiInstance.load() == nullptr ? JBX_JB_AIPLC_INSTANCE_SIZE : 0u;
    return static_cast<uint32_t>(sizeof(JbxJbBlock)) + ai;
}

// Builds the buffer inside memory supplied by the caller, who keeps ownership of it and must
// provide at least JBX_JB_GetMemorySize bytes. The result can take a decode callback but refuses
// packets and reads until JBX_JB_Init succeeds.
extern "C" int32_t JBX_JB_Create(JbxJb **handle, const JbxCreateParam *param)
{
    if (handle == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    *handle = nullptr;
    // The alignment test matters because the memory is cast to JbxJbBlock and used in place.
    if (param == nullptr || param->pfGetTimeMs == nullptr || param->pfPrint == nullptr ||
        param->pfFreePacket == nullptr || param->pfReserved1 == nullptr || param->pfReserved2 == nullptr ||
        param->pMemory == nullptr || reinterpret_cast<uintptr_t>(param->pMemory) % alignof(JbxJbBlock) != 0u) {
        return JBX_JB_ERR_NULL;
    }
    ProcessState &ps = Process();
    std::call_once(ps.once, [&ps, param] {
        ps.logLevel = param->ulLogLevel;
        ps.print = param->pfPrint;
        ps.freePacket = param->pfFreePacket;
        ps.time = param->pfGetTimeMs;
        ps.reserved1 = param->pfReserved1;
        ps.reserved2 = param->pfReserved2;
    });
    JbxJbBlock *block = static_cast<JbxJbBlock *>(param->pMemory);
    // Everything not set below starts at zero, including the running totals and maxima that
    // JBX_JB_Init leaves alone.
    std::memset(block, 0, sizeof(*block));
    JbxJb *jb = &block->record;
    jb->userId = param->ulUserId;
    jb->reinitThreshold = JBX_JB_REINIT_THRESHOLD;
    jb->tplc = &block->tplc;
    jb->delay = &block->delay;
    jb->est = &block->est;
    jb->store = &block->store;
    jb->pcm = &block->pcm;
    jb->rateObj = &block->rate;
    // 8000 Hz and 4000 ms are provisional, giving the sub-objects a valid state until JBX_JB_Init
    // sets them up again with the real values. The rate is set before JBX_JB_PM_Init, which
    // receives the rate object.
    jb->rateObj->ulRate = 8000;
    if (TPLC_Init(jb->tplc, 8000) != TPLC_OK ||
        JBX_JB_PM_Init(jb->store, 4000, jb->rateObj, ps.freePacket) != JBX_JB_STORE_OK) {
        return JBX_JB_ERR;
    }
    JBX_JB_Algm_Init(jb->delay, jb->est, JBX_JB_PLC_DECODER, static_cast<int32_t>(jb->userId));
    JbxPcmInit(jb->pcm, jb->rateObj, JBX_JB_MODE_ADAPTIVE, 1);
    {
        // The lock spans both the test and the store, so two buffers created at the same time
        // cannot both build an instance.
        std::lock_guard<std::mutex> lock(ps.aiLock);
        if (ps.aiInstance.load() == nullptr) {
            void *instance = nullptr;
            // block + 1 is the first byte behind this buffer's own block, the extra room counted
            // by JBX_JB_GetMemorySize. A failure here does not fail the creation: the buffer then
            // works with the decoder's concealment.
            if (JbxAiPlcCreate(&instance, block + 1) == 0 && instance != nullptr) {
                ps.aiInstance.store(instance);
                jb->ownsAi = 1;
                JbxAiplcRegLog(AiLog);
            }
        }
    }
    // Set last, so that none of the failure returns above leaves a record that passes Valid.
    jb->self = jb;
    *handle = jb;
    return JBX_JB_OK;
}

extern "C" int32_t JBX_JB_Destroy(JbxJb *jb)
{
    if (!Valid(jb)) {
        return JBX_JB_ERR_NULL;
    }
    JBX_JB_PM_Clear(jb->store);
    JbxJbLog(JBX_JB_LOG_1, "Tip: PcmPro PlcCount = %u,TsmCount = %u,TsmDatatSample = %u", jb->pcm->ch[0].plcCount,
             jb->pcm->ch[0].tsmCount, jb->pcm->ch[0].tsmSamples);
    // Only the owner tears the instance down, because the instance lies in the owner's memory,
    // which the caller may reuse once this function returns.
    if (jb->ownsAi != 0u) {
        ProcessState &ps = Process();
        std::lock_guard<std::mutex> lock(ps.aiLock);
        void *instance = ps.aiInstance.load();
        if (instance != nullptr) {
            const int32_t rc = JbxAiPlcAsyncDestroy(instance);
            if (rc != 0) {
                JbxJbLog(JBX_JB_LOG_1, "AIPLC_Destroy failed : %d", rc);
            } else {
                JbxJbLog(JBX_JB_LOG_1, "AIPLC_Destroy succeeded");
            }
        }
        // The state is emptied even when the library reports a failed destruction: the
        // process-wide pointer must not outlive the memory it points into. The next creation then
        // finds no instance and builds its own.
        ClearAi();
        jb->ownsAi = 0;
    }
    jb->initialised = 0;
    // From here on Valid refuses the handle. The memory itself is not freed; that is left to the
    // caller.
    jb->self = nullptr;
    return JBX_JB_OK;
}

extern "C" int32_t JBX_JB_SetDecodeCallback(JbxJb *jb, void *user, JbxDecodeFunc callback)
{
    if (!Valid(jb) || callback == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    jb->pcm->decode = callback;
    jb->pcm->decodeUser = user;
    return JBX_JB_OK;
}

// Starts or restarts the buffer. All parameters are checked before any state changes, so a refused
// call leaves a running buffer as it was. param is also an output: ulPlcType comes back as the
// concealment type really in use.
extern "C" int32_t JBX_JB_Init(JbxJb *jb, JbxInitParam *param, uint32_t rate, uint32_t keepStatistics,
                               uint32_t channels)
{
    if (!Valid(jb) || param == nullptr || channels == 0u || channels > JBX_JB_MAX_CHANNELS) {
        return JBX_JB_ERR_NULL;
    }
    if (param->ulMode != JBX_JB_MODE_FIXED && param->ulMode != JBX_JB_MODE_ADAPTIVE) {
        return JBX_JB_ERR_MODE;
    }
    if (param->ulMaxDelayMs > JBX_JB_MAX_DELAY_MS || param->ulStartupDelayMs > JBX_JB_MAX_STARTUP_MS ||
        param->ulStartupDelayMs > param->ulMaxDelayMs) {
        return JBX_JB_ERR_DELAY;
    }
    if (param->ulPlcType != JBX_JB_PLC_DECODER && param->ulPlcType != JBX_JB_PLC_AI) {
        return JBX_JB_ERR_PLC_TYPE;
    }
    if (!RateSupported(rate)) {
        return JBX_JB_ERR_RATE;
    }
    // Cleared first and set again only at the end, so if a later step fails the buffer answers
    // JBX_JB_ERR_NOT_INIT instead of running half set up.
    jb->initialised = 0;
    jb->startup = 1;
    jb->channels = channels;
    jb->mode = static_cast<int32_t>(param->ulMode);
    jb->decision = 0;
    jb->reads = 0;
    // Forgetting the SSRC lets the first packet after a restart choose the stream, without being
    // taken for a change of source.
    jb->haveSsrc = 0;
    jb->stream.have = 0;
    jb->failedInserts = 0;
    jb->reinitCounter = 0;
    jb->checks = 0;
    jb->blockedReads = 0;
    jb->playedReads = 0;
    jb->sinceLastPacketMs = 0;
    jb->haveEstimate = 0;
    jb->havePrevTs = 0;
    jb->sumNetDelay = 0;
    jb->sumTotalDelay = 0;
    jb->delayCount = 0;
    jb->keepStatistics = keepStatistics;
    // Of the counters reset here, only received survives a restart on request. pcmProCount,
    // tooLateTotal and the maximum rates are not touched at all.
    if (keepStatistics == 0u) {
        jb->received = 0;
    }
    jb->startupDelayMs = static_cast<uint16_t>(param->ulStartupDelayMs);
    std::memset(jb->silence, 0, sizeof(jb->silence));
    jb->rate = rate;
    jb->rateObj->ulRate = rate;
    jb->rateObj->ulNewlyUsedTs = 0;
    jb->rateObj->bPlaying = 0;
    jb->rateObj->ulConcealed = 0;
    // Must come before JBX_JB_Algm_Init, which is given the type that BindAi settled on, not the
    // one requested.
    param->ulPlcType = BindAi(jb, param->ulPlcType);
    jb->plcType = param->ulPlcType;
    JBX_JB_Algm_Init(jb->delay, jb->est, static_cast<int32_t>(jb->plcType), static_cast<int32_t>(jb->userId));
    if (JBX_JB_PM_Init(jb->store, static_cast<uint16_t>(param->ulMaxDelayMs), jb->rateObj, Process().freePacket) !=
            JBX_JB_STORE_OK ||
        TPLC_Init(jb->tplc, static_cast<int32_t>(rate)) != TPLC_OK) {
        return JBX_JB_ERR;
    }
    JbxPcmInit(jb->pcm, jb->rateObj, jb->mode, channels);
    // localFrame outlives a restart and may have been set before the first one, so its step is
    // applied again after JbxPcmInit.
    JbxPcmSetLocalStep(jb);
    // Read after BindAi, which may just have destroyed the instance and cleared the pointer.
    jb->pcm->aiInstance = Process().aiInstance.load();
    jb->initialised = 1;
    return JBX_JB_OK;
}

// Takes over every non-null packet, whatever the result: the early refusals release it here, and
// from JBX_JB_PM_StorePacket on this function no longer does. The caller must not touch the packet
// after the call.
extern "C" int32_t JBX_JB_AddPacket(JbxJb *jb, JbxPacket *packet)
{
    if (packet == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    if (!Valid(jb)) {
        JbxJbFreePacket(packet);
        return JBX_JB_ERR_NULL;
    }
    if (jb->initialised == 0u) {
        JbxJbFreePacket(packet);
        return JBX_JB_ERR_NOT_INIT;
    }
    if (jb->haveSsrc == 0u) {
        jb->haveSsrc = 1;
        jb->ssrc = packet->ulSsrc;
        JbxJbLog(JBX_JB_LOG_1, ". JBX_JB_AddPacket, The Fist Packet, (SSRC = 0x%x)", packet->ulSsrc);
    } else if (packet->ulSsrc != jb->ssrc) {
        JbxJbLog(JBX_JB_LOG_1, ". JBX_JB_AddPacket, SSRC Change, (Current SSRC = 0x%x, New SSRC = 0x%x)", jb->ssrc,
                 packet->ulSsrc);
        // The new SSRC is copied before the packet is released, since the packet may be gone
        // afterwards. This first packet of the new source is dropped and the caller is told to
        // initialise again; because the SSRC is remembered, the source's next packet is not
        // refused as another change.
        jb->ssrc = packet->ulSsrc;
        JbxJbFreePacket(packet);
        return JBX_JB_REINIT;
    }
    (void)JbxJbFollowStream(jb, packet);
    const int32_t rc = JBX_JB_PM_StorePacket(jb->store, jb->mode, packet);
    int32_t result = JBX_JB_OK;
    if (rc == JBX_JB_STORE_TOO_LATE) {
        // Counts refusals since the last stored packet, as a successful insertion sets it back to
        // 0. JBX_JB_CheckBufStatus uses it to judge whether the stream has drifted out of reach.
        ++jb->failedInserts;
        JbxJbLog(JBX_JB_LOG_2, "[AJB PROCESS] ajb add package failed");
        result = JBX_JB_ERR_TOO_LATE;
    } else if (rc == JBX_JB_STORE_OK) {
        jb->sinceLastPacketMs = 0;
        JbxDelayInput in;
        std::memset(&in, 0, sizeof(in));
        in.arrivalMs = packet->ulArrivalMs;
        in.ts = packet->ulTimestamp;
        in.seq = packet->usSeqNum;
        in.playoutLevel = JbxPcmPlayoutLevel(jb->pcm);
        // Concealed samples have moved playout beyond the last real timestamp, so they are added:
        // 16000 used and 320 concealed give 16320.
        in.playoutTs = jb->rateObj->ulNewlyUsedTs + jb->rateObj->ulConcealed;
        in.packetTime = jb->rateObj->ulPacketTime;
        in.storeCount = jb->store->count;
        in.rate = jb->rate;
        in.mode = jb->mode;
        in.outOfOrder = jb->store->oooState;
        JbxDelayOutput out;
        // A non-zero return leaves the previous delay figures in place. haveEstimate is what opens
        // JBX_JB_GetRunParams.
        if (JBX_JB_Algm_Update(jb->delay, jb->est, &in, &out) == 0) {
            packet->lNetDelay = out.netDelay;
            packet->lEstDelay = out.estDelay;
            packet->lCurDelay = out.curDelay;
            jb->lastNetDelay = out.netDelay;
            jb->lastEstDelay = out.estDelay;
            jb->lastCurDelay = out.curDelay;
            jb->haveEstimate = 1;
        }
        ++jb->received;
        jb->failedInserts = 0;
        // When paced, one stored packet ends the startup (1 > 0); otherwise one is not enough (1 >
        // 1 fails) and the second does it. With localFrame 0 this shortcut never applies.
        if (jb->localFrame != 0u && jb->store->count > (jb->localPaced != 0u ? 0 : 1)) {
            /* No network to wait out: one frame to play and one held against the capture's
             * phase to the reader's step are enough, and the frame to play alone when the
             * capture's own frames pace the reads. */
            jb->startup = 0;
        }
    }
    // Runs for refused packets too, so the store's out-of-order handling follows the current
    // average jitter.
    JBX_JB_PM_SetNetOutOfOrder(jb->store, jb->delay->aveJitter);
    return result;
}

// The periodic step that refills the PCM side from the stored packets. It also drives the
// statistics and is where a buffer that no longer keeps up asks for a new JBX_JB_Init by returning
// JBX_JB_REINIT.
extern "C" int32_t JBX_JB_CheckBufStatus(JbxJb *jb)
{
    if (!Valid(jb)) {
        return JBX_JB_ERR_NULL;
    }
    if (jb->initialised == 0u) {
        return JBX_JB_ERR_NOT_INIT;
    }
    // Counted before the startup test, so the statistics period also runs while the buffer is
    // still filling.
    if (++jb->checks % JBX_JB_STAT_PERIOD == 0u) {
        (void)JBX_JB_ComputeStatInfo(jb);
    }
    if (jb->startup != 0u) {
        return JBX_JB_OK;
    }
    if (jb->reinitCounter > jb->reinitThreshold) {
        JbxJbLog(JBX_JB_LOG_1, ". JBX_JB_CheckBufStatus, JB ReInit Counter Beyond Threshold: %d",
                 static_cast<int>(jb->reinitCounter));
        // Reset whether or not a restart is requested, so the test below is made once per crossing
        // of the threshold. Unless there are too many refusals in a row or too many stored
        // packets, the normal refill goes on.
        jb->reinitCounter = 0;
        if (jb->failedInserts > JBX_JB_FAILED_INSERTS_MAX || jb->store->count > JBX_JB_STORED_MAX) {
            return JBX_JB_REINIT;
        }
    }
    const int32_t rc = JbxPcmRefill(jb);
    ++jb->pcmProCount;
    return rc;
}

extern "C" int32_t JBX_JB_GetPcmData(JbxJb *jb, int16_t **pcm, uint32_t *samples)
{
    if (!Valid(jb) || pcm == nullptr || samples == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    if (jb->initialised == 0u) {
        return JBX_JB_ERR_NOT_INIT;
    }
    return JbxPcmRead(jb, pcm, samples);
}

// Turns the counters gathered since the last call into rates and then clears them. A call from
// outside therefore ends the current period early, and the next periodic result covers a shorter
// stretch.
extern "C" int32_t JBX_JB_ComputeStatInfo(JbxJb *jb)
{
    if (!Valid(jb)) {
        return JBX_JB_ERR_NULL;
    }
    if (jb->initialised == 0u) {
        return JBX_JB_ERR_NOT_INIT;
    }
    JbxPcmObj *pcm = jb->pcm;
    JbxPacketStore *store = jb->store;
    const double outLoss =
        pcm->totalSamples != 0u ? static_cast<double>(pcm->concealedSamples) / pcm->totalSamples : 0.0;
    // This is blocked against played, not a share of all reads: 1 blocked and 49 played give 1/49,
    // about 0.0204, which passes the 0.02 limit below. blockRatio divides by both together and
    // gives 1/50 = 0.02.
    const double block = jb->playedReads != 0u ? static_cast<double>(jb->blockedReads) / jb->playedReads : 0.0;
    (void)JBX_JB_PcmPro_ComputeAveJBLR(&pcm->aveOutLoss, outLoss, jb->tplc);
    // lostStat is signed; a value of zero or below counts as no loss.
    const uint32_t lost = store->lostStat > 0 ? static_cast<uint32_t>(store->lostStat) : 0u;
    // Capped so that late packets never exceed lost ones and the logged physical loss cannot go
    // negative. With 4 lost, 6 too late and 96 stored, late is 4 and both rates are 4/100 = 0.04,
    // leaving a physical loss of 0.
    const uint32_t late = store->tooLate < lost ? store->tooLate : lost;
    jb->outLossRate = static_cast<float>(outLoss);
    jb->blockRate = static_cast<float>(block);
    if (lost + store->stored != 0u) {
        jb->tooLateRate = static_cast<float>(static_cast<double>(late) / (lost + store->stored));
        jb->totalLossRate = static_cast<float>(static_cast<double>(lost) / (lost + store->stored));
    } else {
        /* Nothing arrived in the period: everything played was made up. */
        jb->outLossRate = 1.0f;
        jb->tooLateRate = 0.0f;
        jb->totalLossRate = 0.0f;
    }
    jb->maxTotalLossRate = jb->totalLossRate > jb->maxTotalLossRate ? jb->totalLossRate : jb->maxTotalLossRate;
    jb->tooLateTotal += late;
    const uint32_t reads = jb->blockedReads + jb->playedReads;
    jb->blockRatio = reads != 0u ? static_cast<float>(static_cast<double>(jb->blockedReads) / reads) : 0.0f;
    if (jb->outLossRate > 0.05f || jb->blockRate > 0.02f) {
        JbxJbLog(JBX_JB_LOG_1,
                 ". JBX_JB_ComputeStatInfo, (TooLateToLossRate = %5.2f, TotalLossRate = %5.2f, "
                 "PhysicsLossRate = %5.2f)",
                 jb->tooLateRate * 100.0, jb->totalLossRate * 100.0, (jb->totalLossRate - jb->tooLateRate) * 100.0);
        // Raised only in periods that pass one of the two limits above, unlike maxTotalLossRate,
        // which is updated in each period.
        jb->maxOutLossRate = jb->outLossRate > jb->maxOutLossRate ? jb->outLossRate : jb->maxOutLossRate;
    }
    pcm->totalSamples = 0;
    pcm->concealedSamples = 0;
    jb->blockedReads = 0;
    jb->playedReads = 0;
    store->lostStat = 0;
    store->tooLate = 0;
    store->stored = 0;
    return JBX_JB_OK;
}

extern "C" int32_t JBX_JB_GetPktNumInJitter(JbxJb *jb, uint32_t *count)
{
    if (!Valid(jb) || count == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    if (jb->initialised == 0u) {
        return JBX_JB_ERR_NOT_INIT;
    }
    *count = static_cast<uint32_t>(jb->store->count);
    return JBX_JB_OK;
}

// Reports the last finished period, with fractions turned into percent (0.04 becomes 4). No
// initialisation is required: before the first computation the rates are the zeros left by
// creation.
extern "C" int32_t JBX_JB_GetStatisticsInfo(JbxJb *jb, JbxStatisticsInfo *info)
{
    if (!Valid(jb) || info == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    info->fOutLossRate = jb->outLossRate * 100.0f;
    info->fTooLateRate = jb->tooLateRate * 100.0f;
    info->fTotalLossRate = jb->totalLossRate * 100.0f;
    info->fBlockRate = jb->blockRate * 100.0f;
    info->fMaxTotalLossRate = jb->maxTotalLossRate * 100.0f;
    info->ulPcmProCount = jb->pcmProCount;
    info->ulTooLateTotal = jb->tooLateTotal;
    return JBX_JB_OK;
}

extern "C" int32_t JBX_JB_GetRunParams(JbxJb *jb, JbxRunParams *params)
{
    if (!Valid(jb) || params == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    // Here JBX_JB_REINIT means that no delay estimate exists yet, as after each JBX_JB_Init until
    // a stored packet yields one. It is not a request to restart.
    if (jb->haveEstimate == 0u) {
        return JBX_JB_REINIT;
    }
    std::memset(params, 0, sizeof(*params));
    // Entries beyond the channel count keep the zeros written just above.
    for (uint32_t i = 0; i < jb->pcm->channels; ++i) {
        const JbxPcmChannel *c = &jb->pcm->ch[i];
        params->astChannel[i].ausLevel[0] = c->dec.level;
        params->astChannel[i].ausLevel[1] = c->stage.level;
        params->astChannel[i].ausLevel[2] = c->play.level;
        params->astChannel[i].ulPlcCount = c->plcCount;
        params->astChannel[i].ulTsmCount = c->tsmCount;
        params->astChannel[i].ulTsmSamples = c->tsmSamples;
    }
    params->ulStartupDelay = jb->startupDelayMs;
    params->ulSampleRate = jb->rate;
    params->lNetDelay = jb->lastNetDelay;
    params->lEstDelay = jb->lastEstDelay;
    params->lCurDelay = jb->lastCurDelay;
    params->dAveNetDelay = jb->delay->aveNetDelay;
    params->dAveJitter = jb->delay->aveJitter;
    params->lCurJitter = jb->delay->curJitter;
    params->ulOutOfOrderNum = jb->store->termOoo;
    params->ulMaxOutOfOrderJump = jb->store->maxOooJump;
    params->lOutOfOrderThreshold = jb->store->oooThreshold;
    params->ulStoreState = jb->store->oooState;
    return JBX_JB_OK;
}

// Gives the type in effect, which differs from the requested one when BindAi fell back to the
// decoder's.
extern "C" int32_t JBX_JB_GetPlcType(JbxJb *jb, uint32_t *type)
{
    if (!Valid(jb) || type == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    *type = jb->plcType;
    return JBX_JB_OK;
}

extern "C" int32_t JBX_JB_GetFrequency(JbxJb *jb, uint32_t *rate)
{
    if (!Valid(jb) || rate == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    *rate = jb->rate;
    return JBX_JB_OK;
}

// The timestamp last taken from real packets; concealed samples are not added, unlike the playout
// position given to the delay estimate.
extern "C" int32_t JBX_JB_GetTimestamp(JbxJb *jb, uint32_t *ts)
{
    if (!Valid(jb) || ts == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    *ts = jb->rateObj->ulNewlyUsedTs;
    return JBX_JB_OK;
}

extern "C" int32_t JBX_JB_SetOutOfOrderThreshold(JbxJb *jb, int32_t threshold)
{
    if (!Valid(jb)) {
        return JBX_JB_ERR_NULL;
    }
    return JBX_JB_PM_SetOutOfOrderThreshold(jb->store, threshold) == JBX_JB_STORE_OK ? JBX_JB_OK : JBX_JB_ERR;
}

// Zero turns the local-source handling off. Before initialisation the value is only stored, and
// JBX_JB_Init applies it later.
extern "C" int32_t JBX_JB_SetLocalSource(JbxJb *jb, uint32_t frameSamples)
{
    if (!Valid(jb)) {
        return JBX_JB_ERR_NULL;
    }
    if (frameSamples > JBX_JB_READ_MAX) {
        return JBX_JB_ERR;
    }
    jb->localFrame = frameSamples;
    if (jb->initialised != 0u) {
        JbxPcmSetLocalStep(jb);
    }
    return JBX_JB_OK;
}

// Read at each insertion, so a change takes effect with the next stored packet.
extern "C" int32_t JBX_JB_SetLocalPaced(JbxJb *jb, uint32_t paced)
{
    if (!Valid(jb)) {
        return JBX_JB_ERR_NULL;
    }
    jb->localPaced = paced != 0u ? 1u : 0u;
    return JBX_JB_OK;
}

// Acts on the whole process, not one buffer. Setting it without an instance does not bring in type
// 2, as BindAi requires both.
extern "C" int32_t JBX_JB_SetAiPlcActive(uint32_t active)
{
    Process().aiActive.store(active != 0u ? 1u : 0u);
    return JBX_JB_OK;
}

extern "C" int32_t JBX_JB_GetAiPlcActive(uint32_t *active)
{
    if (active == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    *active = Process().aiActive.load();
    return JBX_JB_OK;
}

// The pointer is borrowed and may be null. It refers to memory of the owning buffer and ends with
// that buffer's destruction.
extern "C" int32_t JBX_JB_GetAiPlcInstance(void **instance)
{
    if (instance == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    *instance = Process().aiInstance.load();
    return JBX_JB_OK;
}

extern "C" int32_t JBX_JB_GetLogLevel(uint32_t *level)
{
    if (level == nullptr) {
        return JBX_JB_ERR_NULL;
    }
    *level = Process().logLevel;
    return JBX_JB_OK;
}

// Fills the packet record from the RTP header. The len bytes of the RTP packet must already lie
// directly behind the record, in the same allocation; they are not copied, so pucPacket lives only
// as long as the record.
int32_t JbxJbFillPacket(JbxPacket *packet, uint32_t len, uint32_t arrivalMs)
{
    // 12 bytes is the fixed RTP header, which covers every byte read below.
    if (packet == nullptr || len < 12u) {
        return JBX_JB_ERR;
    }
    const uint8_t *b = reinterpret_cast<const uint8_t *>(packet + 1);
    // The low four bits of the first byte are the CSRC count, 0 to 15: 0x82 gives 2.
    const uint32_t csrc = b[0] & 0x0Fu;
    // Clears the record only; the RTP bytes start right after it and stay intact.
    std::memset(packet, 0, sizeof(*packet));
    packet->pucPacket = const_cast<uint8_t *>(b);
    packet->ulPacketLen = len;
    // The top bit of this byte is the RTP marker and is masked off: 0xE0 gives payload type 96.
    packet->ucPayloadType = static_cast<uint8_t>(b[1] & 0x7Fu);
    packet->ulPayloadType = packet->ucPayloadType;
    packet->usSeqNum = audwire::Get16(b + 2);
    packet->ulSeqNum = packet->usSeqNum;
    packet->ulTimestamp = audwire::Get32(b + 4);
    packet->ulSsrc = audwire::Get32(b + 8);
    packet->ulCsrcCount = csrc;
    packet->ulArrivalMs = arrivalMs;
    return JBX_JB_OK;
}
