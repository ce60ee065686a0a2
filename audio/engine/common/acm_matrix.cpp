// The port routing matrix: ports in fixed slots, the connection map, fills into per-input FIFOs
// or lent buffers, and the per-frame mix into the outputs with gains, mute bypass, the aux copy
// and the frequency-shift state.
#include "acm_matrix.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "acm_matrix_mix.h"
#include "acm_queue.h"
#include "auds_queue.h"

namespace {

constexpr uint32_t kAuxPool = 399u;  // Q_RAW_DATA_10MS_E
constexpr uint32_t kAuxQueue = 24u;  // Q_AUX_AI_MIX_F
// The main0 and main2 constants are port ids, compared with portId and not with the slot number.
// MixOutput gives the aux copy and the frequency-shift rules to these two ports.
constexpr uint32_t kOutMain0 = 0u;
constexpr uint32_t kOutMain2 = 2u;

// One input slot. A port takes part in mixing when inUse (set at create), configured (set by the
// port config command) and enable are all 1. Audio reaches it either copied into inBuf or lent by
// pointer, as dataMode says.
struct InNode {
    uint32_t portId;
    uint32_t inUse;
    uint32_t configured;
    uint32_t enable;
    uint32_t mute;
    uint32_t muteBypass;
    uint32_t fillsAccepted;
    uint32_t fillsRejected;
    uint32_t framesStarved;
    uint32_t framesUsed;
    int32_t gainValue;
    float gainLevel;
    // What the mixer reads in the current AcmMatrix_Process call: inBuf, the lent buffer, or null
    // when the port has nothing to give. It is set at the start of the call and cleared at its
    // end, so it must not be relied on between calls.
    int16_t *frame;
    int16_t *inBuf;
    // Samples, not bytes. The oldest sample is at inBuf[0], so writePos is both the next place to
    // write and the fill level; it moves together with available.
    uint32_t writePos;
    uint32_t available;
    char name[ACM_MATRIX_NAME_LEN];
    // 0 means samples are copied into inBuf; any other value means the port works on lent buffers,
    // and the value is passed on to the release callback.
    uint32_t dataMode;
    // Called with releaseArg when a lent buffer goes back to its owner. It stays set after the
    // call, until a later fill replaces or clears it.
    AcmMatrixReleaseFunc release;
    uintptr_t releaseArg;
    // Owned by the lender; the matrix holds it from the fill until ReleaseLent.
    int16_t *lent;
};

struct OutNode {
    uint32_t portId;
    uint32_t inUse;
    uint32_t configured;
    uint32_t enable;
    uint32_t framesSent;
    // The gain the next ramp starts from. It is 0 after create, so an output created at -6 dB
    // (4105) hands 0 and 4105 to the ramp on its first frame.
    int32_t prevGainValue;
    float prevGainLevel;
    int32_t gainValue;
    float gainLevel;
    uint32_t mute;
    char name[ACM_MATRIX_NAME_LEN];
    AcmMatrixGetOutBufFunc getBuf;
    AcmMatrixSendFunc send;
};

using CmdFunc = uint32_t (*)(AcmMatrix *, void *);

}  // namespace

// The whole matrix is one allocation: mixBuf and each inBuf point into storage, so the object must
// not be moved or copied bytewise, and one free releases everything. It has no lock; callers must
// keep control, fill, process and delete calls on the same matrix from overlapping.
struct AcmMatrix {
    uint32_t sampleRate;
    uint32_t frameLen;
    uint32_t inNum;
    InNode in[ACM_MATRIX_MAX_IN];
    uint32_t outNum;
    OutNode out[ACM_MATRIX_MAX_OUT];
    // Indexed by slot, [output slot][input slot], not by port id. MixOutput mixes an input when
    // its cell is exactly 1; other values are stored and reported but leave the input out.
    int32_t map[ACM_MATRIX_MAX_OUT][ACM_MATRIX_MAX_IN];
    // Becomes 1 at the first set-map command and stays so, even after the map is cleared. Until
    // then fills, processing and port resets are refused.
    uint32_t mapSet;
    int16_t *mixBuf;
    uint32_t processCount;
    char name[ACM_MATRIX_NAME_LEN];
    CmdFunc cmds[ACM_MATRIX_CMD_NUM];
    AcmMatrixOutsideState outside;
    // One scratch frame for mixBuf, followed by one FIFO of ACM_MATRIX_IN_BUF_LEN samples for each
    // input slot.
    int16_t storage[ACM_MATRIX_FRAME_LEN + ACM_MATRIX_MAX_IN * ACM_MATRIX_IN_BUF_LEN];
};

namespace {

// Shared by all matrices and registered once through AcmMatrix_RegMemFunc, which must come before
// AcmMatrix_Create.
AcmMatrixMallocFunc g_malloc = nullptr;
AcmMatrixFreeFunc g_free = nullptr;
AcmMatrixPrintFunc g_print = nullptr;
std::atomic<uint32_t> g_trace[3] = {{0u}, {0u}, {0u}};
std::atomic<bool> g_scalar{false};

const char *const kLevelNames[3] = {"ERR ", "WARN", "INFO"};

// Builds the line in two steps, the prefix with level, file name and line number, then the
// caller's text behind it, cut to what is left of the 1024 bytes. The level is tested before it
// indexes g_trace, and a trace without a print hook is dropped.
__attribute__((format(printf, 4, 5))) void Trace(uint32_t level, const char *file, int line, const char *format, ...)
{
    if (level > 2u || g_trace[level].load(std::memory_order_relaxed) == 0u || g_print == nullptr) {
        return;
    }
    const char *base = strrchr(file, '/');
    char text[1024];
    int n = snprintf(text, sizeof(text), "[%s][%s:%d]<AcmMatrix>", kLevelNames[level], base != nullptr ? base + 1 : file,
                     line);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(text)) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(text + n, sizeof(text) - static_cast<size_t>(n), format, ap);
    va_end(ap);
    // Passed through "%s" so that a percent sign in the finished text, for instance from a port
    // name, is not taken as a format again.
    g_print("%s", text);
}

#define MTX_ERR(...) Trace(0u, __FILE__, __LINE__, __VA_ARGS__)
#define MTX_WARN(...) Trace(1u, __FILE__, __LINE__, __VA_ARGS__)
#define MTX_INFO(...) Trace(2u, __FILE__, __LINE__, __VA_ARGS__)

// MixOutput asks for the kernels once per output, so a switch takes effect from the next output
// mixed and never in the middle of one.
const acm_mix::Kernels &Kern() { return g_scalar.load(std::memory_order_relaxed) ? acm_mix::Scalar() : acm_mix::Vector(); }

// Converts decibels to a fixed-point factor with 13 fraction bits, cut towards zero: 0 dB gives
// 8192, 6 dB gives 16345 (from 16345.2) and -6 dB gives 4105 (from 4105.7).
int32_t GainValue(float level) { return static_cast<int32_t>(std::trunc(std::pow(10.0, level / 20.0) * 8192.0)); }

// Copies a fixed ACM_MATRIX_NAME_LEN - 1 bytes without looking for a terminator, so src must be
// readable for that length even when the name is shorter. The last byte of dst is set to zero so
// that a name of full length still ends.
void CopyName(char (&dst)[ACM_MATRIX_NAME_LEN], const char *src)
{
    memcpy(dst, src, ACM_MATRIX_NAME_LEN - 1u);
    dst[ACM_MATRIX_NAME_LEN - 1u] = '\0';
}

// Searches every slot, not just the first inNum, and returns the first match, so with duplicate
// ids the lower slot wins. Free slots hold ACM_MATRIX_FREE_PORT and can be found by that id;
// callers that need a real port must also test inUse.
InNode *FindIn(AcmMatrix *m, uint32_t id)
{
    for (uint32_t i = 0; i < ACM_MATRIX_MAX_IN; ++i) {
        if (m->in[i].portId == id) {
            return &m->in[i];
        }
    }
    return nullptr;
}

OutNode *FindOut(AcmMatrix *m, uint32_t id)
{
    for (uint32_t i = 0; i < ACM_MATRIX_MAX_OUT; ++i) {
        if (m->out[i].portId == id) {
            return &m->out[i];
        }
    }
    return nullptr;
}

bool Ready(const InNode &n) { return n.inUse == 1u && n.configured == 1u && n.enable == 1u; }

// Gives a lent buffer back to its owner.
void ReleaseLent(InNode &n, uint32_t frameLen)
{
    // The callback also runs when lent is null. A buffer offered to a port that was not ready is
    // not kept, yet its releaseArg still reaches the owner at the end of the cycle; and a
    // lent-mode port without a new fill gets a call with null and 0. Release functions have to
    // accept both.
    if (n.release != nullptr) {
        n.release(n.portId, n.dataMode, n.lent, frameLen, n.releaseArg);
    }
    // Clearing both keeps the same buffer from being given back a second time in a later cycle.
    n.lent = nullptr;
    n.releaseArg = 0u;
}

// The set commands' port lookup: found, in use and configured, each refusal with its text.
struct SetTexts {
    // Each text is used as a print format with the port id as its single argument, so each must
    // hold exactly one %d.
    const char *notFound;
    const char *noInit;
    const char *noConfig;
};
const SetTexts kInTexts = {"Invalid In Port Index, Get In Port Node Failed! ulInPortIndex[%d]",
                           "In Port[%d] No Init, Can't Set!!!", "In Port[%d] No Config, Can't Set!!!"};
const SetTexts kOutTexts = {"Invalid Out Port Index, Get Out Port Node Failed! ulOutPortIndex[%d]",
                            "Out Port[%d] No Init, Can't Set!!!", "Out Port[%d] No Config, Can't Set!!!"};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Works for input and output nodes alike, as both have inUse and configured. The tests run in
// order, so the first refusal that applies is the one traced; a null node is caught before its
// fields are read. On refusal it returns null with ACM_MATRIX_ERR_PARAM in ret, and the caller
// passes ret on.
template <typename Node>
Node *Settable(Node *n, uint32_t portId, const SetTexts &t, uint32_t *ret)
{
    *ret = ACM_MATRIX_ERR_PARAM;
    const char *fault = n == nullptr ? t.notFound : (n->inUse != 1u ? t.noInit : (n->configured != 1u ? t.noConfig : nullptr));
    if (fault != nullptr) {
        MTX_ERR(fault, static_cast<int>(portId));
        return nullptr;
    }
    *ret = ACM_MATRIX_OK;
    return n;
}
#pragma GCC diagnostic pop

InNode *SettableIn(AcmMatrix *m, void *rec, uint32_t *ret)
{
    const uint32_t id = static_cast<const AcmMatrixInPortStatus *>(rec)->portId;
    return Settable(FindIn(m, id), id, kInTexts, ret);
}

OutNode *SettableOut(AcmMatrix *m, void *rec, uint32_t *ret)
{
    const uint32_t id = static_cast<const AcmMatrixOutPortStatus *>(rec)->portId;
    return Settable(FindOut(m, id), id, kOutTexts, ret);
}

// The unnamed last parameter carries no data: its type selects the input or the output lookup at
// compile time, which lets CmdSetFlag serve both kinds of port.
InNode *SettableNode(AcmMatrix *m, void *rec, uint32_t *ret, const AcmMatrixInPortStatus *) { return SettableIn(m, rec, ret); }
OutNode *SettableNode(AcmMatrix *m, void *rec, uint32_t *ret, const AcmMatrixOutPortStatus *) { return SettableOut(m, rec, ret); }

// Commands 3 to 6: one flag of the status record into the port.
template <typename Status, uint32_t Status::*Src, typename Node, uint32_t Node::*Dst>
uint32_t CmdSetFlag(AcmMatrix *m, void *rec)
{
    uint32_t ret;
    const auto *st = static_cast<const Status *>(rec);
    // The member pointers fix at compile time which field is read and which is written, so the
    // rest of the record is ignored apart from portId. The value is stored as given; enable has to
    // be exactly 1 to count as on, while any nonzero mute counts as muted.
    if (Node *n = SettableNode(m, rec, &ret, st)) {
        n->*Dst = st->*Src;
    }
    return ret;
}

// Replaces the rows of the outputs listed in the table and leaves the other rows alone. Unknown
// outputs and inputs are skipped, and the command still succeeds.
uint32_t CmdSetMap(AcmMatrix *m, void *rec)
{
    const auto *t = static_cast<const AcmMatrixMapTable *>(rec);
    for (uint32_t e = 0; e < t->outNum && t->maps != nullptr; ++e) {
        const AcmMatrixOutPortMap &om = t->maps[e];
        OutNode *o = FindOut(m, om.outPortId);
        if (o == nullptr) {
            continue;
        }
        // The distance from the start of the array is the slot number, which selects the row.
        int32_t *row = m->map[o - m->out];
        // The row is emptied first, so an input missing from the new pairs is disconnected.
        memset(row, 0, sizeof(m->map[0]));
        const uint32_t pairs = om.pairNum < ACM_MATRIX_MAX_IN ? om.pairNum : ACM_MATRIX_MAX_IN;
        for (uint32_t p = 0; p < pairs; ++p) {
            for (uint32_t i = 0; i < ACM_MATRIX_MAX_IN; ++i) {
                if (m->in[i].inUse == 1u && m->in[i].portId == om.pairs[p].inPortId) {
                    // If an input is listed twice, the later pair overwrites the earlier one.
                    row[i] = om.pairs[p].value;
                    break;
                }
            }
        }
    }
    // Set even for an empty table: sending one is enough to let fills and processing start, with
    // nothing connected.
    m->mapSet = 1u;
    return ACM_MATRIX_OK;
}

uint32_t CmdSetInGain(AcmMatrix *m, void *rec)
{
    uint32_t ret;
    if (InNode *n = SettableIn(m, rec, &ret)) {
        n->gainLevel = static_cast<const AcmMatrixInPortStatus *>(rec)->gainLevel;
        n->gainValue = GainValue(n->gainLevel);
    }
    return ret;
}

uint32_t CmdSetOutGain(AcmMatrix *m, void *rec)
{
    uint32_t ret;
    if (OutNode *n = SettableOut(m, rec, &ret)) {
        // The gain in force is kept as the starting point, so MixOutput can ramp to the new one
        // across a frame rather than jump.
        n->prevGainValue = n->gainValue;
        n->prevGainLevel = n->gainLevel;
        n->gainLevel = static_cast<const AcmMatrixOutPortStatus *>(rec)->gainLevel;
        n->gainValue = GainValue(n->gainLevel);
    }
    return ret;
}

constexpr auto CmdSetInMute = CmdSetFlag<AcmMatrixInPortStatus, &AcmMatrixInPortStatus::mute, InNode, &InNode::mute>;
constexpr auto CmdSetOutMute = CmdSetFlag<AcmMatrixOutPortStatus, &AcmMatrixOutPortStatus::mute, OutNode, &OutNode::mute>;
constexpr auto CmdSetInEnable =
    CmdSetFlag<AcmMatrixInPortStatus, &AcmMatrixInPortStatus::enable, InNode, &InNode::enable>;
constexpr auto CmdSetOutEnable =
    CmdSetFlag<AcmMatrixOutPortStatus, &AcmMatrixOutPortStatus::enable, OutNode, &OutNode::enable>;

// Reading needs no more than a known id: a port that is not yet configured can be queried too, and
// its flags show how far its setup has come.
uint32_t CmdGetInStatus(AcmMatrix *m, void *rec)
{
    auto *st = static_cast<AcmMatrixInPortStatus *>(rec);
    const InNode *n = FindIn(m, st->portId);
    if (n == nullptr) {
        MTX_ERR("Invalid In Port Index, Get In Port Node Failed! ulInPortIndex[%d]", static_cast<int>(st->portId));
        return ACM_MATRIX_ERR_PARAM;
    }
    st->inUse = n->inUse;
    st->configured = n->configured;
    st->enable = n->enable;
    st->mute = n->mute;
    st->fillsAccepted = n->fillsAccepted;
    st->fillsRejected = n->fillsRejected;
    st->framesStarved = n->framesStarved;
    st->framesUsed = n->framesUsed;
    st->gainValue = n->gainValue;
    st->gainLevel = n->gainLevel;
    st->writePos = n->writePos;
    st->available = n->available;
    memcpy(st->name, n->name, sizeof(st->name));
    return ACM_MATRIX_OK;
}

uint32_t CmdGetOutStatus(AcmMatrix *m, void *rec)
{
    auto *st = static_cast<AcmMatrixOutPortStatus *>(rec);
    const OutNode *n = FindOut(m, st->portId);
    if (n == nullptr) {
        MTX_ERR("Invalid Out Port Index, Get Out Port Node Failed! ulOutPortIndex[%d]", static_cast<int>(st->portId));
        return ACM_MATRIX_ERR_PARAM;
    }
    st->inUse = n->inUse;
    st->configured = n->configured;
    st->enable = n->enable;
    st->framesSent = n->framesSent;
    st->gainValue = n->gainValue;
    st->gainLevel = n->gainLevel;
    st->mute = n->mute;
    memcpy(st->name, n->name, sizeof(st->name));
    st->pfnPortGetOutPortBuf = n->getBuf;
    st->pfnPortSendData = n->send;
    return ACM_MATRIX_OK;
}

// Keeps command number 9 occupied, so the commands behind it keep their numbers.
uint32_t CmdReserved(AcmMatrix *, void *) { return ACM_MATRIX_OK; }

// Fills each requested output's pairs by input slot, so pairs must have room for ACM_MATRIX_MAX_IN
// entries whatever pairNum says on entry. An unknown output ends the command with an error, with
// the entries before it already filled.
uint32_t CmdGetOutMap(AcmMatrix *m, void *rec)
{
    auto *t = static_cast<AcmMatrixMapTable *>(rec);
    for (uint32_t e = 0; e < t->outNum && t->maps != nullptr; ++e) {
        AcmMatrixOutPortMap &om = t->maps[e];
        const OutNode *o = FindOut(m, om.outPortId);
        if (o == nullptr) {
            MTX_ERR("ACM Matrix Get OutportMap Failed! ulOutPortIndex[%d]", static_cast<int>(om.outPortId));
            return ACM_MATRIX_ERR_PARAM;
        }
        const int32_t *row = m->map[o - m->out];
        for (uint32_t i = 0; i < ACM_MATRIX_MAX_IN; ++i) {
            const bool used = m->in[i].inUse == 1u && m->in[i].portId != ACM_MATRIX_FREE_PORT;
            // Empty slots are reported as the free id with value 0. CmdSetMap ignores such pairs,
            // so a table read here can be set again unchanged.
            om.pairs[i].inPortId = used ? m->in[i].portId : ACM_MATRIX_FREE_PORT;
            om.pairs[i].value = used ? row[i] : 0;
        }
        om.pairNum = ACM_MATRIX_MAX_IN;
    }
    return ACM_MATRIX_OK;
}

uint32_t CmdClearMap(AcmMatrix *m, void *)
{
    // Leaves mapSet alone: processing goes on and the outputs send frames of silence. The record
    // is not touched, which is why AcmMatrix_Ctrl lets it be null.
    memset(m->map, 0, sizeof(m->map));
    return ACM_MATRIX_OK;
}

// Takes ports from created to configured, the step after which set commands, fills and mixing
// accept them. The list sizes and pointers are checked before any port changes; after that a bad
// entry is skipped and the result is still success.
uint32_t CmdSetPortConfig(AcmMatrix *m, void *rec)
{
    const auto *l = static_cast<const AcmMatrixPortConfigList *>(rec);
    if (l->inNum > ACM_MATRIX_MAX_IN || l->outNum > ACM_MATRIX_MAX_OUT) {
        MTX_ERR("Port Num Out Of Range, Config Port Failed!");
        return ACM_MATRIX_ERR_PARAM;
    }
    if (l->inNum != 0u && l->inCfg == nullptr) {
        MTX_ERR("InPort Cfg List Is NULL, ulInPortNum[%d]!", static_cast<int>(l->inNum));
        return ACM_MATRIX_ERR_PARAM;
    }
    if (l->outNum != 0u && l->outCfg == nullptr) {
        MTX_ERR("OutPort Cfg List Is NULL, ulOutPortNum[%d]!", static_cast<int>(l->outNum));
        return ACM_MATRIX_ERR_PARAM;
    }
    for (uint32_t k = 0; k < l->inNum; ++k) {
        const AcmMatrixPortConfig &c = l->inCfg[k];
        InNode *n = FindIn(m, c.portId);
        if (n == nullptr) {
            continue;
        }
        if (c.portType != 0u) {
            MTX_ERR("Invalid Port Type, enPortType[%d]", static_cast<int>(c.portType));
            continue;
        }
        if (n->inUse != 1u) {
            MTX_ERR("Port Isn't In Use, Can't Config");
            continue;
        }
        n->configured = 1u;
        n->enable = c.enable;
        n->mute = c.inMute;
        n->muteBypass = c.muteBypass;
        // Configuring a port again drops its queued samples and restarts its counters, while its
        // gain stays as it was.
        n->writePos = 0u;
        n->available = 0u;
        n->fillsAccepted = n->fillsRejected = n->framesStarved = n->framesUsed = 0u;
        n->frame = nullptr;
        n->releaseArg = 0u;
        n->dataMode = ACM_MATRIX_DATA_MODE_INIT;
    }
    for (uint32_t k = 0; k < l->outNum; ++k) {
        const AcmMatrixPortConfig &c = l->outCfg[k];
        OutNode *n = FindOut(m, c.portId);
        if (n == nullptr) {
            continue;
        }
        if (c.portType != 1u) {
            MTX_ERR("Invalid Port Type, enPortType[%d]", static_cast<int>(c.portType));
            continue;
        }
        if (n->inUse != 1u) {
            MTX_ERR("Port Isn't In Use, Can't Config");
            continue;
        }
        n->configured = 1u;
        n->enable = c.enable;
        n->mute = c.outMute;
        n->framesSent = 0u;
    }
    return ACM_MATRIX_OK;
}

// The position is the command number, so the order must match the ACM_MATRIX_CMD numbers.
// AcmMatrix_Create copies the table into each matrix.
const CmdFunc kCmds[ACM_MATRIX_CMD_NUM] = {CmdSetMap,      CmdSetInGain,   CmdSetOutGain, CmdSetInMute,
                                           CmdSetOutMute,  CmdSetInEnable, CmdSetOutEnable, CmdGetInStatus,
                                           CmdGetOutStatus, CmdReserved,   CmdGetOutMap,  CmdClearMap,
                                           CmdSetPortConfig};

// The fill slot: the slot numbered as the id when it holds it, else the first with the id.
InNode *FillSlot(AcmMatrix *m, uint32_t id)
{
    if (id < ACM_MATRIX_MAX_IN && m->in[id].portId == id) {
        return &m->in[id];
    }
    return FindIn(m, id);
}

// Posts the two-channel aux frame to the aux mix queue through a node of the 10 ms pool.
void PostAux(const AcmMatrix *m)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (mgr == nullptr) {
        return;
    }
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(mgr, kAuxPool, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return;
    }
    const uint32_t bytes = 2u * m->frameLen * static_cast<uint32_t>(sizeof(int16_t));
    // The stride counts the node header as well as the payload. Two channels of 480 samples need 2
    // * 480 * 2 = 1920 bytes plus the header; a smaller node goes back to the pool and the aux
    // frame is dropped.
    if (node->stride < bytes + sizeof(AcmQueNode)) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        return;
    }
    node->samples = m->frameLen;
    node->channels = 2u;
    memcpy(AcmQueNodePayload(node), m->outside.auxFrame, bytes);
    // A posted node belongs to the queue. If the post is refused it is still ours and has to be
    // returned, or the pool would lose it.
    if (AcmQuePost(mgr, node, kAuxQueue) != 0u) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    }
}

// Mixes one output into memory its own callback supplies and hands the result to its send
// callback. Inputs are read through the frame pointers that AcmMatrix_Process has set, so it must
// run between that step and the release of the frames.
void MixOutput(AcmMatrix *m, uint32_t slot)
{
    OutNode &o = m->out[slot];
    if (o.inUse != 1u || o.configured != 1u || o.enable != 1u || o.getBuf == nullptr || o.send == nullptr) {
        return;
    }
    int16_t *buf = nullptr;
    const int32_t r = o.getBuf(o.portId, &buf, m->frameLen);
    if (r != 0 || buf == nullptr) {
        MTX_ERR("Out Port[%s] GetOutPortBuf Failed! lRet[0x%x]", o.name, static_cast<unsigned>(r));
        return;
    }
    const uint32_t n = m->frameLen;
    // Inputs are added in place, so the buffer has to start at zero; an output with no usable
    // input then sends silence.
    memset(buf, 0, n * sizeof(int16_t));
    const bool mainPort = o.portId == kOutMain0 || o.portId == kOutMain2;
    const bool aux = m->outside.auxEnable != 0u && mainPort;
    const bool shift = m->outside.shiftCheckState != 0u && mainPort;
    const acm_mix::Kernels &k = Kern();
    for (uint32_t i = 0; i < m->inNum; ++i) {
        const InNode &in = m->in[i];
        if (m->map[slot][i] != 1 || in.inUse != 1u || in.configured != 1u || in.enable != 1u || in.mute != 0u) {
            continue;
        }
        // On a muted output, inputs with muteBypass still get through. While the aux copy is on, a
        // muted main port mixes all its inputs, since the aux frame must carry them; the buffer is
        // silenced after the copy, bypass inputs included.
        if (!(in.muteBypass == 1u || o.mute == 0u || aux) || in.frame == nullptr) {
            continue;
        }
        // While the shift is active, the main ports take just the compound input and drop the
        // others.
        if (shift && in.portId != ACM_MATRIX_COMPOUND_INPUT) {
            continue;
        }
        if (in.gainValue == ACM_MATRIX_UNITY_GAIN) {
            k.addSat(buf, in.frame, n);
        } else {
            // mixBuf is shared by all inputs and outputs and the scaling kernel adds to its
            // target, so it must be emptied each time or the previous input would be mixed in
            // again.
            memset(m->mixBuf, 0, n * sizeof(int16_t));
            k.addScaled(m->mixBuf, in.frame, in.gainValue, n);
            k.addSat(buf, m->mixBuf, n);
        }
    }
    if (aux && m->outside.auxFrame != nullptr) {
        // The two channels lie one after the other, not interleaved: port 0 fills the first n
        // samples, port 2 the next n. The copy is taken before the output gain, so the aux frame
        // does not follow it.
        memcpy(m->outside.auxFrame + (o.portId == kOutMain0 ? 0u : n), buf, n * sizeof(int16_t));
        if (o.mute != 0u) {
            memset(buf, 0, n * sizeof(int16_t));
        }
        // Port 2 completes the pair, so it triggers the post. This relies on port 0 being in a
        // lower slot, so that its half has been written earlier in the same cycle.
        if (o.portId == kOutMain2) {
            PostAux(m);
        }
    }
    // During a shift, a gain on a main port is applied only when it is above unity; otherwise any
    // gain other than unity is applied.
    const bool apply = shift ? o.gainValue > ACM_MATRIX_UNITY_GAIN : o.gainValue != ACM_MATRIX_UNITY_GAIN;
    if (apply) {
        k.ramp(buf, o.prevGainValue, o.gainValue, n);
        // From the next frame on, both ends of the ramp are equal and the gain is steady.
        o.prevGainValue = o.gainValue;
        o.prevGainLevel = o.gainLevel;
    }
    const int32_t s = o.send(o.portId, buf, n);
    if (s != 0) {
        MTX_ERR("Out Port[%s] Send Data Failed! lRet[0x%x]", o.name, static_cast<unsigned>(s));
    }
    // Counts frames handed to send, including those it reported as failed.
    ++o.framesSent;
}

}  // namespace

void AcmMatrixUseScalarKernels(bool scalar) { g_scalar.store(scalar); }

extern "C" uint32_t AcmMatrix_RegMemFunc(AcmMatrixMallocFunc pfnMalloc, AcmMatrixFreeFunc pfnFree,
                                         AcmMatrixPrintFunc pfnPrint)
{
    if (pfnMalloc == nullptr || pfnFree == nullptr || pfnPrint == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    // Registration works once: the hooks cannot be exchanged later, so memory from one allocator
    // is not passed to the free function of another.
    if (g_malloc != nullptr || g_free != nullptr || g_print != nullptr) {
        MTX_ERR("Acm Matrix Callback Has Reg!!!");
        return ACM_MATRIX_ERR_PARAM;
    }
    g_malloc = pfnMalloc;
    g_free = pfnFree;
    g_print = pfnPrint;
    return ACM_MATRIX_OK;
}

extern "C" uint32_t AcmMatrix_SetTrace(uint32_t level, uint32_t on)
{
    if (level > 2u) {
        MTX_ERR("Invalid Trace CMD, enType[0x%x]", level);
        return ACM_MATRIX_ERR_PARAM;
    }
    g_trace[level].store(on);
    return ACM_MATRIX_OK;
}

// Checks the format and port counts, allocates, then fills the slots. The inputs and outputs lists
// are read without a null test, so they must be valid when their counts are not zero. The new
// ports carry no audio until a map and a port config have been set.
extern "C" uint32_t AcmMatrix_Create(AcmMatrix **matrix, const AcmMatrixParam *param)
{
    if (matrix == nullptr || param == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    if (param->enSampleRate != ACM_MATRIX_SAMPLE_RATE) {
        MTX_ERR("Bad Sample Rate, default Support 48K, enSampleRate[%d]", static_cast<int>(param->enSampleRate));
        return ACM_MATRIX_ERR_FORMAT;
    }
    if (param->ulFrameLen != ACM_MATRIX_FRAME_LEN) {
        MTX_ERR("Bad ulFrameLen, default Support 10ms, ulFrameLen[%d]", static_cast<int>(param->ulFrameLen));
        return ACM_MATRIX_ERR_FORMAT;
    }
    if (param->inputNum > ACM_MATRIX_MAX_IN || param->outputNum > ACM_MATRIX_MAX_OUT) {
        MTX_ERR("Bad Port Num, InputNum[%d] OutputNum[%d]", static_cast<int>(param->inputNum),
                static_cast<int>(param->outputNum));
        return ACM_MATRIX_ERR_PARAM;
    }
    if (g_malloc == nullptr) {
        MTX_ERR("ACM Matrix Malloc Func Is Null, Malloc Failed!");
        return ACM_MATRIX_ERR_MALLOC;
    }
    auto *m = static_cast<AcmMatrix *>(g_malloc(static_cast<uint32_t>(sizeof(AcmMatrix))));
    if (m == nullptr) {
        MTX_ERR("Malloc Mem Failed! udwMemSize[%d]", static_cast<int>(sizeof(AcmMatrix)));
        return ACM_MATRIX_ERR_MALLOC;
    }
    // Later code relies on these zeros: no connections, no map set, copy mode, empty FIFOs and no
    // lent buffers.
    memset(static_cast<void *>(m), 0, sizeof(*m));
    m->mixBuf = m->storage;
    // Every slot is prepared, also those beyond inputNum, because the lookups search the full
    // array. Input i gets the FIFO at ACM_MATRIX_FRAME_LEN + i * ACM_MATRIX_IN_BUF_LEN, behind the
    // mix frame.
    for (uint32_t i = 0; i < ACM_MATRIX_MAX_IN; ++i) {
        m->in[i].portId = ACM_MATRIX_FREE_PORT;
        m->in[i].inBuf = m->storage + ACM_MATRIX_FRAME_LEN + i * ACM_MATRIX_IN_BUF_LEN;
    }
    for (uint32_t j = 0; j < ACM_MATRIX_MAX_OUT; ++j) {
        m->out[j].portId = ACM_MATRIX_FREE_PORT;
    }
    m->inNum = param->inputNum;
    m->outNum = param->outputNum;
    for (uint32_t i = 0; i < param->inputNum; ++i) {
        const AcmMatrixPortCfg &c = param->inputs[i];
        if (c.portType != 0u) {
            MTX_ERR("Invalid Port Type, enPortType[%d]", static_cast<int>(c.portType));
            // The slot stays free but keeps its place, so later ports keep the slot number of
            // their list position. Creation still succeeds.
            continue;
        }
        InNode &n = m->in[i];
        n.portId = c.portId;
        n.enable = c.enable;
        n.mute = c.inMute;
        n.gainLevel = c.gainLevel;
        n.gainValue = GainValue(c.gainLevel);
        CopyName(n.name, c.name);
        n.inUse = 1u;
        n.dataMode = ACM_MATRIX_DATA_MODE_INIT;
    }
    for (uint32_t j = 0; j < param->outputNum; ++j) {
        const AcmMatrixPortCfg &c = param->outputs[j];
        if (c.portType != 1u) {
            MTX_ERR("Invalid Port Type, enPortType[%d]", static_cast<int>(c.portType));
            continue;
        }
        OutNode &n = m->out[j];
        n.portId = c.portId;
        n.enable = c.enable;
        n.mute = c.outMute;
        n.gainLevel = c.gainLevel;
        n.gainValue = GainValue(c.gainLevel);
        CopyName(n.name, c.name);
        n.getBuf = c.pfnPortGetOutPortBuf;
        n.send = c.pfnPortSendData;
        // A missing callback is no reason to fail; MixOutput passes over the output instead.
        if (n.getBuf == nullptr) {
            MTX_WARN("Out Port[%s] pfnPortGetOutPortBuf Is Null!!!", n.name);
        }
        if (n.send == nullptr) {
            MTX_WARN("Out Port[%s] pfnPortSendData Is Null!!!", n.name);
        }
        n.inUse = 1u;
    }
    m->sampleRate = param->enSampleRate;
    m->frameLen = param->ulFrameLen;
    CopyName(m->name, param->name);
    memcpy(m->cmds, kCmds, sizeof(kCmds));
    *matrix = m;
    MTX_INFO("Create Matrix Success!!!!");
    return ACM_MATRIX_OK;
}

extern "C" uint32_t AcmMatrix_Ctrl(AcmMatrix *matrix, uint32_t cmd, void *record)
{
    if (matrix == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    if (cmd >= ACM_MATRIX_CMD_NUM) {
        MTX_ERR("Invalid Matrix Cmd, enMatrixCmd[%d]", static_cast<int>(cmd));
        return ACM_MATRIX_ERR_PARAM;
    }
    // The reserved and clear-map commands do not read the record; the others cast it to their own
    // type unchecked, so it must be the type that belongs to cmd.
    if (record == nullptr && cmd != ACM_MATRIX_CMD_RESERVED && cmd != ACM_MATRIX_CMD_CLEAR_MAP) {
        return ACM_MATRIX_ERR_NULL;
    }
    if (matrix->cmds[cmd] == nullptr) {
        MTX_ERR("Cmd Callback Is NULL, Ctrl Failed! enMatrixCmd[%d]", static_cast<int>(cmd));
        return ACM_MATRIX_ERR_PARAM;
    }
    return matrix->cmds[cmd](matrix, record);
}

// Takes one batch of input data. Entries with an unknown port, no data or no room are skipped and
// the call still succeeds, so a caller has to look at the port counters to notice a lost fill. A
// lent entry without a release function fails the whole call.
extern "C" uint32_t AcmMatrix_FillData(AcmMatrix *matrix, const AcmMatrixInData *data)
{
    if (matrix == nullptr || data == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    if (matrix->mapSet == 0u) {
        MTX_ERR("Map Table No Set, Can't Fill Data!");
        return ACM_MATRIX_ERR_NO_MAP;
    }
    if (data->entryNum > ACM_MATRIX_MAX_IN) {
        MTX_ERR("ulInportNum Out Of Range, ulInportNum[%d]", static_cast<int>(data->entryNum));
        return ACM_MATRIX_ERR_PARAM;
    }
    for (uint32_t e = 0; e < data->entryNum; ++e) {
        const AcmMatrixInDataEntry &d = data->entries[e];
        InNode *n = FillSlot(matrix, d.portId);
        if (n == nullptr) {
            MTX_ERR("Invalid PortIndex[%d] Get Inport Node Failed!", static_cast<int>(d.portId));
            continue;
        }
        if (d.data == nullptr) {
            MTX_ERR("Input Data Is Null, ulPortIndex[%d]", static_cast<int>(d.portId));
            continue;
        }
        if (d.dataMode != 0u) {
            n->dataMode = d.dataMode;
            if (d.release == nullptr) {
                // The call fails: the entries before this one are cancelled, their buffers stay
                // with the caller.
                for (uint32_t c = 0; c < e; ++c) {
                    InNode *p = FillSlot(matrix, data->entries[c].portId);
                    if (p != nullptr && data->entries[c].data != nullptr) {
                        p->lent = nullptr;
                        p->release = nullptr;
                        p->releaseArg = 0u;
                        ++p->fillsRejected;
                    }
                }
                MTX_ERR("Acm Inport FillData Failed, the InputPort Has Bad Param!");
                return ACM_MATRIX_ERR_PARAM;
            }
            // A buffer lent earlier in this cycle goes back to its owner before it is replaced.
            if (n->lent != nullptr) {
                ReleaseLent(*n, ACM_MATRIX_FRAME_LEN);
            }
            // A lent buffer is not copied and its sampleNum is not looked at, so it must hold a
            // full frame and stay valid until released. For a port that is not ready nothing is
            // kept, but the release data below still is, so the owner gets its call.
            n->lent = Ready(*n) ? d.data : nullptr;
            n->release = d.release;
            n->releaseArg = d.releaseArg;
            ++n->fillsAccepted;
            continue;
        }
        // A copied fill for a port that is not ready is dropped and counted neither as accepted
        // nor as rejected.
        if (!Ready(*n)) {
            continue;
        }
        n->dataMode = 0u;
        n->release = nullptr;
        n->releaseArg = 0u;
        n->lent = nullptr;
        // Added in 64 bits so a huge count cannot wrap: 480 + 0xFFFFFFF0 would be 464 in 32 bits
        // and pass. A fill that does not fit is refused whole, leaving the queued samples as they
        // were.
        if (static_cast<uint64_t>(n->writePos) + d.sampleNum > ACM_MATRIX_IN_BUF_LEN) {
            MTX_ERR("In Port[%s] Buf Is Full, WritePos[%d] ulInDataSampleNum[%d]", n->name,
                    static_cast<int>(n->writePos), static_cast<int>(d.sampleNum));
            ++n->fillsRejected;
            continue;
        }
        memcpy(n->inBuf + n->writePos, d.data, d.sampleNum * sizeof(int16_t));
        n->writePos += d.sampleNum;
        n->available += d.sampleNum;
        ++n->fillsAccepted;
    }
    return ACM_MATRIX_OK;
}

// Runs one frame cycle in three passes: choose each input's frame, mix every output, then consume.
// Consuming comes last because one input may feed several outputs.
extern "C" uint32_t AcmMatrix_Process(AcmMatrix *matrix)
{
    if (matrix == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    AcmMatrix *m = matrix;
    ++m->processCount;
    if (m->mapSet == 0u) {
        MTX_ERR("Map Table No Set, Proc Failed!");
        return ACM_MATRIX_ERR_NO_MAP;
    }
    const uint32_t n = m->frameLen;
    for (uint32_t i = 0; i < m->inNum; ++i) {
        InNode &in = m->in[i];
        in.frame = nullptr;
        if (!Ready(in)) {
            continue;
        }
        if (in.dataMode != 0u) {
            in.frame = in.lent;
        } else if (in.available >= n) {
            // A part frame is not used. With frames of 480 samples, 300 queued count as starved;
            // after another fill of 480 there are 780, one frame is used and 300 remain.
            in.frame = in.inBuf;
        }
        if (in.frame != nullptr) {
            ++in.framesUsed;
        } else {
            ++in.framesStarved;
        }
    }
    for (uint32_t j = 0; j < m->outNum; ++j) {
        MixOutput(m, j);
    }
    for (uint32_t i = 0; i < ACM_MATRIX_MAX_IN; ++i) {
        InNode &in = m->in[i];
        // Lent buffers go back after each cycle whether or not an output used them, so the owner
        // must lend a new one for every frame.
        if (in.dataMode != 0u) {
            ReleaseLent(in, ACM_MATRIX_FRAME_LEN);
        } else if (in.frame != nullptr && in.available >= n) {
            // Moves the rest to the front so the next frame starts at inBuf[0] again. The two
            // ranges overlap when more than two frames are queued, which memmove allows and memcpy
            // does not.
            memmove(in.inBuf, in.inBuf + n, (in.writePos - n) * sizeof(int16_t));
            in.writePos -= n;
            in.available -= n;
        }
        in.frame = nullptr;
    }
    return ACM_MATRIX_OK;
}

extern "C" void AcmMatrix_Delete(AcmMatrix *matrix)
{
    if (matrix == nullptr || g_free == nullptr) {
        return;
    }
    // Lent buffers still held go back to their owners (a pool node would be lost otherwise).
    for (uint32_t i = 0; i < ACM_MATRIX_MAX_IN; ++i) {
        InNode &in = matrix->in[i];
        if (in.dataMode != 0u && in.lent != nullptr) {
            ReleaseLent(in, ACM_MATRIX_FRAME_LEN);
        }
    }
    g_free(matrix);
}

extern "C" void AcmMatrix_SetOutsideState(AcmMatrix *matrix, const AcmMatrixOutsideState *state)
{
    if (matrix == nullptr) {
        return;
    }
    // The state is copied, but the memory behind auxFrame stays the caller's: it must hold two
    // frames of samples and stay valid while aux is enabled. Null resets everything, which turns
    // aux and shift off.
    matrix->outside = state != nullptr ? *state : AcmMatrixOutsideState{};
}

extern "C" uint32_t AcmMatrix_SetFormat(AcmMatrix *matrix, uint32_t sampleRate, uint32_t frameLen)
{
    if (matrix == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    // The mix buffer holds one frame of the create-time length: a longer frame cannot be mixed.
    if (frameLen == 0u || frameLen > ACM_MATRIX_FRAME_LEN) {
        MTX_ERR("Bad ulFrameLen, Set Format Failed! ulFrameLen[%d]", static_cast<int>(frameLen));
        return ACM_MATRIX_ERR_PARAM;
    }
    AcmMatrix *m = matrix;
    // Setting the same length again keeps the queued samples and lent buffers.
    if (m->frameLen != frameLen) {
        // Samples buffered at the old length would be read at the new one: they are dropped.
        for (uint32_t i = 0; i < ACM_MATRIX_MAX_IN; ++i) {
            InNode &in = m->in[i];
            // Done before frameLen changes, so the owner is told the length in force when it lent
            // the buffer.
            if (in.dataMode != 0u && in.lent != nullptr) {
                ReleaseLent(in, m->frameLen);
            }
            in.writePos = 0u;
            in.available = 0u;
        }
    }
    // Stored without a check and handed back by AcmMatrix_GetFormat; the mix itself does not use
    // it.
    m->sampleRate = sampleRate;
    m->frameLen = frameLen;
    return ACM_MATRIX_OK;
}

extern "C" uint32_t AcmMatrix_GetFormat(const AcmMatrix *matrix, uint32_t *sampleRate, uint32_t *frameLen)
{
    if (matrix == nullptr || sampleRate == nullptr || frameLen == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    *sampleRate = matrix->sampleRate;
    *frameLen = matrix->frameLen;
    return ACM_MATRIX_OK;
}

extern "C" uint32_t AcmMatrix_ResetInPort(AcmMatrix *matrix, uint32_t portId)
{
    if (matrix == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    if (matrix->mapSet == 0u) {
        MTX_ERR("Map Table No Set, Can't Fill Data!");
        return ACM_MATRIX_ERR_NO_MAP;
    }
    // The record must carry its own index.
    if (portId >= ACM_MATRIX_MAX_IN || matrix->in[portId].portId != portId) {
        MTX_ERR("Invalid PortIndex[%d] Get Inport Node Failed!", static_cast<int>(portId));
        return ACM_MATRIX_ERR_PARAM;
    }
    InNode *n = &matrix->in[portId];
    // Queued samples are forgotten by resetting the positions, not by wiping them. Counters, gains
    // and a lent buffer are left as they are.
    n->writePos = 0u;
    n->available = 0u;
    return ACM_MATRIX_OK;
}
