// NetATE instance set-up, parameters, RED settings, status copies and the process-wide log.
#include <atomic>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "netate_internal.h"

namespace netate {
namespace {

// The first init in the process installs the print callback and the log level for every
// instance; encoder and decoder tasks may init at the same time.
std::once_flag g_printOnce;
// Atomic because one task may be in Log while another changes the level; relaxed order is enough,
// since neither value guards other data.
std::atomic<JBX_NetATE_PrintFunc> g_print{nullptr};
std::atomic<int32_t> g_logLevel{0};

// Builds the instance in place, so the pointer handed back is init->pMem itself. The argument
// checks run before anything is written, so a refused call leaves the block and *instanceOut as
// they were.
int32_t InitCommon(void **instanceOut, const JBX_NETATE_INIT *init, bool send, bool recv)
{
    if (instanceOut == nullptr || init == nullptr || init->pMem == nullptr || init->pfGetTime == nullptr) {
        return JBX_NETATE_ERR_NULL;
    }
    // A receive-only instance may leave both codec callbacks null; a sending one needs them
    // because its rate control reads and rewrites the codec.
    if (send && (init->pfGetCodec == nullptr || init->pfSetCodec == nullptr)) {
        return JBX_NETATE_ERR_NULL;
    }
    // Later inits do not change the callback or the level, even if their values differ. The level
    // can still be changed through JBX_NetATE_SetLogLevel.
    std::call_once(g_printOnce, [init] {
        g_print.store(init->pfPrint, std::memory_order_relaxed);
        g_logLevel.store(init->iLogLevel <= 0 ? 0 : init->iLogLevel, std::memory_order_relaxed);
    });
    auto *inst = static_cast<Instance *>(init->pMem);
    // What the block held, read as bytes: it may be fresh memory or an instance made before.
    HeldHandles before{};
    const auto *bytes = static_cast<const uint8_t *>(init->pMem);
    std::memcpy(&before.magic, bytes + offsetof(Instance, magic), sizeof before.magic);
    std::memcpy(&before.initFlag, bytes + offsetof(Instance, initFlag), sizeof before.initFlag);
    std::memcpy(&before.enc, bytes + offsetof(Instance, fec3Enc), sizeof before.enc);
    std::memcpy(&before.dec, bytes + offsetof(Instance, fec3Dec), sizeof before.dec);
    // The copies into before must come ahead of this memset, which wipes the old handle fields.
    // Fec3AdoptHandles gets those copies further down, once the new magic and side flags are in
    // place.
    std::memset(static_cast<void *>(inst), 0, sizeof(Instance));
    inst->magic = kMagic;
    inst->sendSide = send ? 1 : 0;
    inst->recvSide = recv ? 1 : 0;
    inst->getTime = init->pfGetTime;
    inst->getCodec = init->pfGetCodec;
    inst->setCodec = init->pfSetCodec;
    inst->channel = init->iChannel;
    inst->pktTime = 20;
    // The version decides which control path runs: 26 puts a fresh instance on the window-based
    // path of CtrlFeedback and the 26 to 28 branch of JBX_NetATE_BlockProc.
    inst->version = 26;
    inst->redSend.formatAlways = 1;
    inst->redSend.pt = 127;
    inst->redSend.maxDepth = 10;
    RedSendReset(&inst->redSend);
    RedRecvReset(&inst->redRecv);
    NmiReset(&inst->nmi);
    CtrlInit(&inst->ctrl, init->iChannel, init->pfGetCodec, init->pfSetCodec);
    Fec3AdoptHandles(inst, before);
    if (send) {
        inst->fec3Send = init->ucFec3Flag;
    }
    if (recv) {
        inst->fec3Recv = init->ucFec3Flag;
    }
    // Set last, because Checked refuses the instance until this flag is 1.
    inst->initFlag = 1;
    *instanceOut = inst;
    return JBX_NETATE_OK;
}

} // namespace

// Formats and prints one message if logging is on. Level 0 messages pass at every non-zero
// setting; a level 4 trace needs the setting to be at least 4. The text is cut at 1023 characters.
void Log(int32_t level, const char *fmt, ...)
{
    int32_t cur = g_logLevel.load(std::memory_order_relaxed);
    JBX_NetATE_PrintFunc print = g_print.load(std::memory_order_relaxed);
    if (cur == 0 || print == nullptr || level > cur) {
        return;
    }
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    print(level, text);
}

// Turns the caller's handle into an instance, or returns null with the reason in *code. The handle
// is dereferenced to read the magic, so it must be null or point to readable memory of instance
// size.
Instance *Checked(void *instance, int32_t *code)
{
    auto *inst = static_cast<Instance *>(instance);
    if (inst == nullptr) {
        *code = JBX_NETATE_ERR_NULL;
        return nullptr;
    }
    if (inst->magic != kMagic || inst->initFlag != 1) {
        *code = JBX_NETATE_ERR_NOT_INIT;
        return nullptr;
    }
    *code = JBX_NETATE_OK;
    return inst;
}

uint32_t Now(const Instance *inst)
{
    return inst->getTime();
}

} // namespace netate

using namespace netate;

extern "C" {

int32_t JBX_NetATE_Send_Init(void **instanceOut, const JBX_NETATE_INIT *init)
{
    return InitCommon(instanceOut, init, true, false);
}

int32_t JBX_NetATE_Recv_Init(void **instanceOut, const JBX_NETATE_INIT *init)
{
    return InitCommon(instanceOut, init, false, true);
}

int32_t JBX_NetATE_Init(void **instanceOut, const JBX_NETATE_INIT *init)
{
    return InitCommon(instanceOut, init, true, true);
}

// Range errors in the rates, packet sizes and manual RED depth are refused, while the three tuning
// values are replaced by defaults. On a sending instance the codec may be rewritten as part of the
// call.
int32_t JBX_NetATE_SetParams(void *instance, const JBX_NETATE_PARAMS *params)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr) {
        return rc;
    }
    if (params == nullptr) {
        return JBX_NETATE_ERR_NULL;
    }
    const JBX_NETATE_PARAMS &p = *params;
    // Requires max >= init >= min > 0 for the bit rate and max >= min > 0 for the packet size; the
    // level search in CtrlSetParams and later divisions build on this.
    if (!(p.iMaxBitRate >= p.iInitBitRate && p.iInitBitRate >= p.iMinBitRate && p.iMinBitRate > 0) ||
        !(p.iMaxPacketSize >= p.iMinPacketSize && p.iMinPacketSize > 0)) {
        return JBX_NETATE_CTRL_PARAMS;
    }
    if (p.iAutoEnable == 0 && (p.iRedDepth < 0 || p.iRedDepth > 3)) {
        return JBX_NETATE_ERR_ARG;
    }
    // Works on a copy so that defaults can be filled in: a maximum depth of 2 becomes 10, a
    // coverage of 700 becomes 950 and a threshold of 5 becomes 50.
    JBX_NETATE_PARAMS stored = p;
    if (stored.iMaxRedDepth < 3 || stored.iMaxRedDepth > 10) {
        stored.iMaxRedDepth = 10;
    }
    if (stored.iBurstCoverage < 800 || stored.iBurstCoverage > 1000) {
        stored.iBurstCoverage = 950;
    }
    if (stored.iLongLossThreshold < 10 || stored.iLongLossThreshold > 500) {
        stored.iLongLossThreshold = 50;
    }
    if (inst->sendSide != 0) {
        // The rate control reads and may reset the codec; the receive side has no encoder to steer.
        rc = CtrlSetParams(inst, &stored);
        // Leaves before autoMode and the RED depth are touched, so a codec refusal does not switch
        // the instance into automatic mode.
        if (rc != JBX_NETATE_OK) {
            return rc;
        }
    } else {
        inst->ctrl.params = stored;
        inst->ctrl.on = stored.iAutoEnable == 1 ? 1 : 0;
    }
    inst->autoMode = stored.iAutoEnable;
    // With automatic control on, the caller's iRedDepth is not applied to the send side.
    if (stored.iAutoEnable == 0) {
        inst->redSend.depth = stored.iRedDepth;
    }
    return JBX_NETATE_OK;
}

int32_t JBX_NetATE_GetParams(void *instance, JBX_NETATE_PARAMS *paramsOut)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (paramsOut == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        *paramsOut = inst->ctrl.params;
        // Reports the depth the RED sender holds now, which may differ from the one last passed to
        // JBX_NetATE_SetParams after a call to JBX_NetATE_SetRedDepth.
        paramsOut->iRedDepth = inst->redSend.depth;
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_SetRedDepth(void *instance, int32_t depth, int32_t delay)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        // The delay bits sit inside the offset field of each block header: above 3 they would reach
        // the payload-type bits.
        if (depth < 0 || depth > 10 || delay < 0 || delay > 3) {
            return JBX_NETATE_ERR_ARG;
        }
        // While the automatic control is on, it decides the depth, so a manual setting is refused
        // rather than overwritten later.
        if (inst->autoMode == 1) {
            return JBX_NETATE_ERR_AUTO;
        }
        if (inst->redSend.depth != depth) {
            Log(2, "JBX_NetATE_SetRedDepth:%d\r\n", depth);
        }
        inst->redSend.depth = depth;
        inst->redSend.delay = static_cast<uint8_t>(delay);
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_SetMaxRedDepth(void *instance, int32_t depth)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        // Zero and negative depths are ignored, and the call still returns OK.
        if (depth > 0) {
            inst->redSend.maxDepth = depth;
        }
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_SetRedPt(void *instance, int32_t pt)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if ((pt & 0x80) != 0 || pt < 0) {
            return JBX_NETATE_ERR_ARG;
        }
        inst->redSend.pt = static_cast<uint8_t>(pt);
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_GetRedPt(void *instance, int32_t *ptOut)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (ptOut == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        *ptOut = inst->redSend.pt;
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_SetRedFormatAlways(void *instance, int32_t on)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (on != 0 && on != 1) {
            return JBX_NETATE_ERR_ARG;
        }
        inst->redSend.formatAlways = on;
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_GetRedParams(void *instance, int32_t *delayOut, int32_t *depthOut)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (delayOut == nullptr || depthOut == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        *delayOut = inst->redSend.delay;
        *depthOut = inst->redSend.depth;
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_SetTotalDelay(void *instance, int32_t ms)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        inst->redRecv.totalDelay = ms;
        // Works as a one-place mailbox: a second set before the value is read replaces the first.
        inst->redRecv.totalDelayPending = 1;
        Log(2, "JBX_NetATE_SetTotalDelay:%d\r\n", ms);
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_GetTotalDelay(void *instance, int32_t *msOut)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (msOut == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        if (inst->redRecv.totalDelayPending == 0) {
            return JBX_NETATE_ERR_NOTHING;
        }
        *msOut = inst->redRecv.totalDelay;
        // Reading consumes the value, so the next call returns JBX_NETATE_ERR_NOTHING until a new
        // delay is set. A value of 0 or below is therefore still told apart from no value.
        inst->redRecv.totalDelayPending = 0;
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_SetTotalDelayEnable(void *instance, int32_t on)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        inst->redRecv.totalDelayMode = on != 0 ? 1 : 0;
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_GetEncStatus(void *instance, JBX_NETATE_ENC_STATUS *out)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (out == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        *out = inst->enc;
        // The version is kept on the instance, not in the status record, so it is filled into the
        // caller's copy.
        out->iver = inst->version;
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_GetDecStatus(void *instance, JBX_NETATE_DEC_STATUS *out)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (out == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        *out = inst->dec;
        out->iver = inst->version;
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_GetRecvInfo(void *instance, JBX_NETATE_RECV_INFO *out)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        if (out == nullptr) {
            return JBX_NETATE_ERR_NULL;
        }
        // Gathers counters held in different parts of the instance: the receive status, the
        // long-term loss of the loss measurement, the parse errors and the reorder queue's drops.
        out->iLostRate = inst->dec.iLostRate;
        out->iLongLostRate = inst->nmi.longLoss;
        out->iRecvBW = inst->dec.iRecvBW;
        out->iRecvTotalNum = inst->dec.iRecvTotalNum;
        out->iRecvLostNum = inst->dec.iRecvLostNum;
        out->iTotalRecoveryNum = inst->dec.iTotalRecoveryNum;
        out->iRtpParseErr = inst->rtpParseErr;
        out->iQueueDrops = inst->redRecv.drops;
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_ResetRedRecv(void *instance)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        RedRecvReset(&inst->redRecv);
        return JBX_NETATE_OK;
    });
}

// Acts on the whole process and needs no instance. Every positive level becomes 2, so level 4
// traces stop after this call. A level set before the first init is replaced by that init's
// iLogLevel.
int32_t JBX_NetATE_SetLogLevel(int32_t level)
{
    int32_t v = level <= 0 ? 0 : 2;
    g_logLevel.store(v, std::memory_order_relaxed);
    Log(2, "JBX_NetATE_SetLogLevel:%d\r\n", v);
    return JBX_NETATE_OK;
}

} // extern "C"
