// The RTP instance record: creation and destruction as registry hooks, its print, transport
// binding, configuration setters and getters.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mp_config.h"
#include "rtp_instance_internal.h"
#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtp_transport.h"

// Gives each registry entry of the RTP kind its RtpInstance record and lets callers read and
// change that record by handle. RtpRegisterInstanceType hands the init, destroy and print hooks to
// the registry; init hangs the record on the entry, destroy detaches the peers and frees it.
// Operations by handle lock the entry through RtpLocked, mostly by way of WithRtp, for as long as
// they use the record. Those that need the transport copy its handle out first and call it after
// the lock is released. The RTCP instance and the transport are kept as handles, 0 meaning none.
static_assert(sizeof(RtpChrBlock) == 72, "CHR block");
static_assert(sizeof(RtpErrorBlock) == 32, "error block");
static_assert(sizeof(RtpStatistics) == 976, "statistics block");
static_assert(sizeof(RtpInstance::statisticHistory) == 160, "statistic history");

namespace {

constexpr const char *kModule = "RTP";
constexpr const char *kTerminalRoleKey = "Devm.Device.terminalRole";
constexpr uint32_t kNetAdaptRetransMs = 60;
constexpr uint32_t kNetAdaptRetransNum = 9;
// Both ends belong to the range, which holds 256 stream numbers; RtpSetExternalJitter changes the
// clock rate for these streams and leaves it alone for others.
constexpr uint32_t kJitterStreamFirst = 0x200;
constexpr uint32_t kJitterStreamLast = 0x2FF;

std::once_flag g_typeOnce;
std::atomic<int> g_terminalRole{-1}; // -1 until read

// The kind and the record size are checked before the cast, so an entry of another kind, or one
// whose init failed before stamping the size, gives null and not a misread record.
RtpInstance *RecordOf(const RtpComInstance *entry)
{
    if (entry == nullptr || RtpComTypeOf(entry->id) != RTP_COM_TYPE_RTP || entry->recordSize != sizeof(RtpInstance)) {
        return nullptr;
    }
    return static_cast<RtpInstance *>(entry->object);
}

// "[%s][%d] %x %x" / "%x %u" to the RTP module log before an operation validates its handle.
void LogCall(const char *function, int line, uint32_t handle, uint32_t value, bool number)
{
    if (number) {
        RtpLog(RTP_LOG_RTP, RTP_LOG_FUNCTION, "[%s][%d] %x %u", function, line, handle, value);
    } else {
        RtpLog(RTP_LOG_RTP, RTP_LOG_FUNCTION, "[%s][%d] %x %x", function, line, handle, value);
    }
}

// Keeps the low 32 bits of an address so that it fits the %x of LogCall. On a 64-bit host the
// result identifies a callback in the log but cannot be turned back into a pointer.
uint32_t PointerWord(const void *p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Runs f on the record of a valid RTP instance; 1 (logged) on an invalid handle, notRtp when the
// entry holds no RTP instance.
template <typename F>
uint32_t WithRtp(uint32_t handle, const char *function, uint32_t notRtp, F f)
{
    // The lock lasts as long as l, so f runs wholly under it and each return path releases it. The
    // pointers given to f must not be kept after it returns.
    RtpLocked l(handle);
    if (l.entry == nullptr) {
        RtpLogInvalid(function);
        return 1;
    }
    // Setters pass 1 here and value getters pass 0. A getter returns its value through the same
    // channel, so it yields 1 for an invalid handle and 0 for an entry of another kind.
    if (l.rtp == nullptr) {
        return notRtp;
    }
    return f(l.rtp, l.entry);
}

} // namespace

// Three outcomes: a bad or stale handle leaves both pointers null and nothing locked; a live entry
// of another kind sets entry alone, with the lock held; an RTP instance sets both.
RtpLocked::RtpLocked(uint32_t handle)
{
    if (!RtpComIdIsValid(handle)) {
        return;
    }
    entry = RtpComLock(handle);
    rtp = RecordOf(entry);
}

RtpLocked::~RtpLocked()
{
    // Tests entry and not rtp, because a live entry without an RTP record was locked as well and
    // would otherwise stay locked.
    if (entry != nullptr) {
        RtpComUnlock(entry);
    }
}

void RtpLogInvalid(const char *function)
{
    MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "%s Invaild context", function);
}

bool RtpTerminalRole()
{
    // Relaxed order is enough, since the flag publishes no other data. Threads that arrive
    // together on first use may each read the configuration and store their result.
    int role = g_terminalRole.load(std::memory_order_relaxed);
    if (role < 0) {
        uint32_t value = 0;
        // A failed read and a value outside 1 to 3 both count as no role: 3 stores 1, while 0 or 4
        // stores 0. Either result is cached, so a later change of the configuration is not
        // noticed.
        role = MediaProcessConfigGetU32(kTerminalRoleKey, &value) == 0 && value >= 1 && value <= 3 ? 1 : 0;
        g_terminalRole.store(role, std::memory_order_relaxed);
    }
    return role == 1;
}

void RtpSetTerminalRoleForTest(int role)
{
    g_terminalRole.store(role, std::memory_order_relaxed);
}

// A fixed interval set by RtpSetRetransTime wins over the measured one. With the field at 0 and a
// round trip of 45 ms the result is 45; with no RTCP handle, or a round trip still 0, it is the
// default. The caller must hold the instance's lock.
uint32_t RtpRetransInterval(const RtpInstance *rtp)
{
    if (rtp->retransIntervalMs != 0) {
        return rtp->retransIntervalMs;
    }
    // The session's round trip; the RTCP instance shares this instance's lock once attached.
    const uint32_t rtt = rtp->rtcp != 0 ? RtcpGetRtt(rtp->rtcp) : 0u;
    return rtt != 0 ? rtt : RTP_RETRANS_INTERVAL_DEFAULT_MS;
}

void RtpFreeList(RtpPacketList *list)
{
    // Each buffer is unlinked before it is freed, so the loop ends with an empty list that can be
    // used again.
    while (QueueBuffer *buf = RtpJbListTakeFirst(list)) {
        (void)RtpApiFreeBuffer(buf);
    }
}

// ---- Life cycle ------------------------------------------------------------------------------

uint32_t RtpRegisterInstanceType(void)
{
    // However many threads or calls come here, the RTP hooks are registered once. The RTCP
    // registration below runs on each call, and its result is the one returned.
    std::call_once(g_typeOnce,
                   [] { (void)RtpComRegisterType(RTP_COM_TYPE_RTP, RtpInstanceInit, RtpInstanceDestroy, RtpInstancePrint); });
    return RtcpRegisterInstanceType();
}

uint32_t RtpInstanceInit(RtpComInstance *entry, uint32_t direction)
{
    // Zeroed memory is the starting state that the rest relies on: handles of 0 mean nothing
    // attached, null cache pointers mean no cache yet, and all counters begin at 0. Just the
    // fields that need another value are set below.
    auto *rtp = static_cast<RtpInstance *>(std::calloc(1, sizeof(RtpInstance)));
    if (rtp == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "malloc");
        return 1;
    }
    rtp->queueLengthAverage = RtpUtilInitAvg(RTP_QUEUE_AVG_SAMPLES);
    if (rtp->queueLengthAverage == nullptr) {
        // The record is not yet hung on the entry, so nobody else could free it;
        // RtpInstanceDestroy would find no record there.
        std::free(rtp);
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "malloc QPkcalc");
        return 1;
    }
    rtp->ssrc = RtpUtilRand();
    // An exact comparison, so an instance whose direction also includes receiving keeps 0 here.
    // The mask holds the start within the 16 bits of an RTP sequence number: a draw of 0x12345678
    // starts at 0x5678.
    if (direction == RTP_COM_DIR_SEND) {
        // The numbers it gives start at a random one, as its SSRC is random.
        rtp->maxSeqIndex = RtpUtilRand() & 0xFFFFu;
    }
    rtp->clockRate = RTP_CLOCK_RATE_DEFAULT;
    rtp->userSsrc = RtpUtilRand();
    rtp->payloadType = RTP_PAYLOAD_TYPE_UNSET;
    // One round is also the lowest count that RtpSetMaxRetransNum will store.
    rtp->maxRetransNum = 1;
    RtpJbInitList(&rtp->retransCacheList);
    RtpJbInitList(&rtp->recoveryList);
    RtpJbInitList(&rtp->sendQueue);
    RtpJbInitList(&rtp->priorityQueue);
    // The entry is filled in last, when nothing can fail any more. RecordOf accepts the instance
    // from the moment the object and its size are both in place.
    rtp->entry = entry;
    entry->object = rtp;
    entry->recordSize = sizeof(RtpInstance);
    return 0;
}

void RtpInstanceDestroy(RtpComInstance *entry)
{
    // Null after a failed init or an earlier destroy, in which case there is nothing to release.
    RtpInstance *rtp = RecordOf(entry);
    if (rtp == nullptr) {
        return;
    }
    // Both peers are detached before any memory goes, while the record is still whole, so that
    // they do not go on using the id of an instance that is being freed. The handles are cleared
    // as each one is let go.
    if (rtp->rtcp != 0) {
        RtcpDettachFromDestructor(rtp->rtcp, entry->id);
        rtp->rtcp = 0;
    }
    if (rtp->transport != 0) {
        TransportDetachFromDestructor(rtp->transport, entry->id);
        rtp->transport = 0;
    }
    RtpDestroyJitterBuffer(&rtp->sendCache);
    RtpDestroyJitterBuffer(&rtp->recvCache);
    RtpFreeList(&rtp->retransCacheList);
    RtpFreeList(&rtp->recoveryList);
    RtpFreeList(&rtp->sendQueue);
    RtpFreeList(&rtp->priorityQueue);
    // The held packet and the gap packet hang on the record by themselves and belong to none of
    // the lists freed above, so each needs its own release.
    if (rtp->heldPacket != nullptr) {
        (void)RtpApiFreeBuffer(rtp->heldPacket);
        rtp->heldPacket = nullptr;
    }
    if (rtp->gapPacket != nullptr) {
        (void)RtpApiFreeBuffer(rtp->gapPacket);
        rtp->gapPacket = nullptr;
    }
    RtpUtilFreeAvg(&rtp->queueLengthAverage);
    std::free(rtp);
    // The kind and size on the entry still match after this, so the null object is what makes
    // RecordOf refuse the entry from now on.
    entry->object = nullptr;
}

uint32_t RtpInstancePrint(RtpComInstance *entry, char *text, uint32_t room)
{
    // Indexed by cacheMode. A new mode needs a name here and a higher bound in the test below, or
    // it prints as "?".
    static const char *const kModes[] = {"NULL", "Arq", "Nack", "Sort", "Only"};
    const RtpInstance *rtp = RecordOf(entry);
    if (rtp == nullptr || text == nullptr || room == 0) {
        return 0;
    }
    const RtpStatistics &s = rtp->stats;
    // Each append in this function is given the same start and the full room, relying on the
    // helper to find the end of the text so far. The results are summed into the return value.
    uint32_t n = RtpUtilAppendText(
        text, room, " ssrc=%#x pt=%u clock=%u seq=%u ts=%u cache=%s sendQ=%u prioQ=%u pktNum=%u pktBt=%u pktLost=%u"
                    " rcvNum=%u rcvBt=%u rcvLost=%u SwhProc=%u SwhLost=%u Disorder=%u SwhCnt=%u ToNetCnt=%u"
                    " VerifyErr=%u SsrcChange=%u ptChange=%u",
        rtp->ssrc, rtp->payloadType, rtp->clockRate, rtp->maxSeqIndex, rtp->timestampAccumulator,
        rtp->cacheMode < 5 ? kModes[rtp->cacheMode] : "?", rtp->sendQueue.count, rtp->priorityQueue.count, s.packets,
        s.bytesAlt, s.lost, s.recoveredPackets, s.recoveredBytes, s.recoveryErrors, s.user.packets, s.user.lost,
        s.user.disorder, s.userCalls, s.sendCalls, s.errors.verifyErrors, s.errors.ssrcChanges, s.errors.ptChanges);
    // Records are labelled by age in steps of 13 seconds: k = 0 prints "last 0 sec", k = 1 "last
    // 13 sec", k = 2 "last 26 sec".
    for (uint32_t k = 0; k < RTP_HISTORY_RECORDS; ++k) {
        const RtpUserCounters &h = rtp->statisticHistory[k];
        n += RtpUtilAppendText(text, room, " last %u sec totalPkg=%u lostNum=%u Disorder=%u", 13u * k, h.packets,
                               h.lost, h.disorder);
    }
    n += RtpUtilAppendText(text, room, "\r\n");
    return n + RtpInstanceFullText(rtp, text, room);
}

namespace {

// The cell is zeroed before it is filled, so members not named here hold 0. The label and unit are
// kept as pointers and must outlive the dump; string literals do.
RtpUtilDumpCell Cell(const char *label, uint32_t value, const char *unit = nullptr, uint32_t type = RTP_DUMP_UINT)
{
    RtpUtilDumpCell c{};
    c.type = type;
    c.label = label;
    c.value.u = value;
    c.unit = unit;
    return c;
}

} // namespace

// Takes no lock of its own although it reads live counters, lists and the receive cache, so the
// caller must hold the instance's lock. Cells are gathered first into local arrays, then rows
// point to them, then two tables are written: the current state and the history.
uint32_t RtpInstanceFullText(const RtpInstance *rtp, char *text, uint32_t room)
{
    if (rtp == nullptr || text == nullptr || room == 0) {
        return 0;
    }
    const RtpStatistics &s = rtp->stats;
    // The RTCP instance shares this instance's lock once attached.
    const uint32_t rtt = rtp->rtcp != 0 ? RtcpGetRtt(rtp->rtcp) : 0u;
    // Index of the slot last filled in the ring of per-second records. One second counted gives
    // slot 0, RTP_HISTORY_SLOTS seconds give the final slot, and one more wraps to 0. The test for
    // 0 matters because 0 - 1 would wrap to a huge unsigned number.
    const uint32_t last = s.seconds != 0 ? (s.seconds - 1u) % RTP_HISTORY_SLOTS : 0u;
    // The receive cache is absent until a cache mode has created it, so both pointers are tested
    // and the count and duration shown are 0 until then.
    const uint32_t cached = rtp->recvCache != nullptr && rtp->recvCache->dataList != nullptr
                                ? rtp->recvCache->dataList->count
                                : 0u;
    const uint32_t cacheMs = rtp->recvCache != nullptr ? rtp->recvCache->jitterMs : 0u;
    uint32_t requests = 0;
    // The total over all rounds: tallies of 5, 2 and 1 with the rest at 0 give 8. The RecoverRtt
    // row shows rounds one by one, this sum goes out as RequestNum.
    for (uint32_t round : s.roundTally) {
        requests += round;
    }
    const RtpUtilDumpCell qualities[] = {Cell("Rtt", rtt, "ms"), Cell("Jitter", rtp->jitterMs, "ms"),
                                         Cell("Loss", s.chr.lossPercent, "%")};
    const RtpUtilDumpCell running[] = {Cell("isRunning", rtp->isRunning), Cell("MaxSeq", rtp->maxSeqIndex),
                                       Cell("FristSeq", rtp->firstSeqIndex), Cell("VerifyErr", s.errors.verifyErrors)};
    const RtpUtilDumpCell sendDelay[] = {Cell("seq", rtp->userSeqIndex), Cell("InJitter", rtp->sendQueue.count),
                                         Cell("OutJitter", rtp->priorityQueue.count),
                                         Cell("delay", rtp->recvDelayMs, "ms")};
    const RtpUtilDumpCell recovery[] = {Cell("RecoverNum", s.recoveredPackets), Cell("TimeoutNum", s.recoveryErrors),
                                        Cell("DiscardNum", s.errors.fixedSsrcDrops),
                                        Cell("MaxRetrans", rtp->maxRetransNum)};
    const RtpUtilDumpCell swh[] = {Cell("SwhCnt", s.userCalls), Cell("ToNetCnt", s.sendCalls),
                                   Cell("SwhProc", s.user.packets), Cell("SwhLost", s.user.lost)};
    // The SSRC is printed in hexadecimal, the form in which it is usually compared with a capture.
    // The clock rate is cut to whole kilohertz: 90000 shows 90, 44100 shows 44.
    const RtpUtilDumpCell configure[] = {Cell("Ssrc", rtp->ssrc, nullptr, RTP_DUMP_HEX),
                                         Cell("FixedSsrc", rtp->fixedSsrc), Cell("Payload", rtp->payloadType),
                                         Cell("Freq", rtp->clockRate / 1000u, "khz")};
    const RtpUtilDumpCell errInfo[] = {Cell("SsrcChange", s.errors.ssrcChanges), Cell("VaildErr", s.errors.allocErrors),
                                       Cell("ptChange", s.errors.ptChanges)};
    const RtpUtilDumpCell jb1[] = {Cell("DataNum[res]", cached), Cell("MinSeq", rtp->firstSeqIndex),
                                   Cell("MaxSeq", rtp->maxSeqIndex), Cell("Duration", cacheMs, "ms")};
    const RtpUtilDumpCell jb2[] = {Cell("ExpectNum", s.slotExpected[last]), Cell("ReadSeq", s.windowBaseSeq),
                                   Cell("SingalDelay", rtp->recvDelayMs, "ms"), Cell("Type", rtp->cacheMode)};
    const RtpUtilDumpCell dataQue[] = {Cell("DataInQue", rtp->sendQueue.count),
                                       Cell("DataWidth", rtp->retransCacheList.count), Cell("MinNum", s.chr.minStep),
                                       Cell("MaxNum", s.chr.maxStep)};
    const RtpUtilDumpCell recoverQue[] = {Cell("ExpectNum", rtp->recoveryList.count),
                                          Cell("Queue[req]", rtp->recoveryList.count),
                                          Cell("ReturnNum", s.recoveredPackets), Cell("RequestNum", requests),
                                          Cell("ReturnBytes", s.recoveredBytes)};
    const RtpUtilDumpCell recoverRtt[] = {Cell("1*RTT", s.roundTally[0]), Cell("2*RTT", s.roundTally[1]),
                                          Cell("3*RTT", s.roundTally[2]), Cell("4*RTT", s.roundTally[3])};
    const RtpUtilDumpCell attached[] = {Cell("Rtcp", rtp->rtcp, nullptr, RTP_DUMP_HEX),
                                        Cell("Transport", rtp->transport, nullptr, RTP_DUMP_HEX)};
    const RtpUtilDumpCell network[] = {Cell("totalPkg", s.packets), Cell("lostNum", s.lost),
                                       Cell("Disorder", s.user.disorder)};
// Takes the cell count from the array's own size, so a cell added to a row is counted without
// further edits. It works with real arrays only; a pointer passed here would give a wrong count.
#define ROW(name, cells) {name, cells, sizeof(cells) / sizeof(cells[0])}
    // Rows point at the cell arrays and do not contain them, so the arrays must stay in scope
    // until the dump call returns.
    const RtpUtilDumpRow rows[] = {
        ROW("Qualities", qualities), ROW("Running", running),   ROW("sendDelay", sendDelay),
        ROW("Recovery", recovery),   ROW("Switch", swh),        ROW("Configure", configure),
        ROW("errInfo", errInfo),     ROW("JbInfo1", jb1),       ROW("JbInfo2", jb2),
        ROW("DataQue", dataQue),     ROW("RecoverQue", recoverQue), ROW("RecoverRtt", recoverRtt),
        ROW("Attached", attached),   ROW("Network", network),
    };
#undef ROW
    uint32_t n = RtpUtilDumpTable(text, room, rows, sizeof(rows) / sizeof(rows[0]));
    // The history records, 13 seconds apart.
    char names[RTP_HISTORY_RECORDS][16];
    // Every record has its own name buffer and cells, because the rows refer to them by pointer
    // and are all read together in one call after the loop. One shared buffer would give all rows
    // the last label.
    RtpUtilDumpCell historyCells[RTP_HISTORY_RECORDS][3];
    RtpUtilDumpRow history[RTP_HISTORY_RECORDS];
    for (uint32_t k = 0; k < RTP_HISTORY_RECORDS; ++k) {
        const RtpUserCounters &h = rtp->statisticHistory[k];
        std::snprintf(names[k], sizeof(names[k]), "last %u sec", 13u * k);
        historyCells[k][0] = Cell("totalPkg", h.packets);
        historyCells[k][1] = Cell("lostNum", h.lost);
        historyCells[k][2] = Cell("Disorder", h.disorder);
        history[k] = RtpUtilDumpRow{names[k], historyCells[k], 3};
    }
    // Written into the same text after the first table, with its length added to the first one's.
    n += RtpUtilDumpTable(text, room, history, RTP_HISTORY_RECORDS);
    return n;
}

// Moves the instance to a transport in three steps: read the old handle under the lock, detach and
// attach without it, then lock again to store the new handle. The instance lock is therefore not
// held while the transport is being called.
uint32_t RtpConfigTransport(uint32_t handle, uint32_t transport)
{
    LogCall(__FUNCTION__, __LINE__, handle, transport, false);
    uint32_t old = 0;
    {
        RtpLocked l(handle);
        if (l.rtp == nullptr) {
            RtpLogInvalid(__FUNCTION__);
            return 1;
        }
        old = l.rtp->transport;
    }
    // Skipped when the same transport is configured again and when the old one no longer knows
    // this handle; the attach below runs in either case.
    if (old != 0 && old != transport && TransportIsAttached(old, handle)) {
        (void)TransportDetach(old, handle);
    }
    // Each direction bit of the handle is tested by itself, so an instance that both sends and
    // receives gives both callbacks, and a one-way instance passes null for the other. The tick is
    // attached for all.
    const bool recv = (RtpComDirOf(handle) & RTP_COM_DIR_RECV) != 0;
    const bool send = (RtpComDirOf(handle) & RTP_COM_DIR_SEND) != 0;
    const uint32_t ret = TransportAttach(transport, handle, recv ? RtpRecvData : nullptr, send ? RtpSendData : nullptr,
                                         RtpTransportTick);
    if (ret != 0) {
        return ret;
    }
    RtpLocked l(handle);
    // The handle is looked up afresh, since the instance may have been destroyed while no lock was
    // held; the earlier pointer must not be reused.
    if (l.rtp == nullptr) {
        return 1;
    }
    l.rtp->transport = transport;
    return 0;
}

uint32_t RtpConfigTransportMultiplex(uint32_t handle, uint64_t value, uint32_t length, uint32_t extra)
{
    uint32_t transport = 0;
    {
        RtpLocked l(handle);
        if (l.rtp == nullptr) {
            RtpLogInvalid(__FUNCTION__);
            return 1;
        }
        transport = l.rtp->transport;
    }
    // RtpConfigTransport must have succeeded first; until then there is no transport to configure
    // and the call fails with 1.
    if (transport == 0) {
        return 1;
    }
    // The transport keeps its users' ports by the slot of their ids, as at attachment.
    return TransportConfigMulitplex(transport, RtpComSlotOf(handle) % TRANS_PORTS, RtpComDirOf(handle), value, length,
                                    extra);
}

uint32_t RtpSetRtcpHandle(uint32_t handle, uint32_t rtcp)
{
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        // Records the handle and nothing more; attaching on the RTCP side is not done here. From
        // now on the round trip is read through it, and destruction detaches from it.
        rtp->rtcp = rtcp;
        return 0u;
    });
}

uint32_t RtpSetIsRunning(uint32_t handle, uint32_t running)
{
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *entry) {
        rtp->isRunning = running;
        // History is kept at each call with 0, even if the instance was already stopped, and while
        // the entry is still locked, so the counters belong to one moment.
        if (running == 0) {
            RtpComKeepHistory(entry);
        }
        return 0u;
    });
}

uint32_t RtpGetIsRunning(uint32_t handle)
{
    return WithRtp(handle, __FUNCTION__, 0, [](RtpInstance *rtp, RtpComInstance *) { return rtp->isRunning; });
}

// ---- Setters ----------------------------------------------------------------------------------

uint32_t RtpSetPayload(uint32_t handle, uint8_t pt)
{
    LogCall(__FUNCTION__, __LINE__, handle, pt, true);
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        rtp->payloadType = pt;
        return 0u;
    });
}

uint32_t RtpSetSsrcValue(uint32_t handle, uint32_t ssrc, uint8_t fixed)
{
    LogCall(__FUNCTION__, __LINE__, handle, ssrc, false);
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        // A zero SSRC is taken only together with bit 0 of fixed. Thus (0, 0) changes nothing yet
        // returns 0, (0, 1) fixes the SSRC at 0, and (0x1234, 0) sets it and clears the fixed
        // flag.
        if (ssrc != 0 || (fixed & 1u) != 0) {
            rtp->fixedSsrc = fixed;
            rtp->ssrc = ssrc;
        }
        return 0u;
    });
}

uint32_t RtpSetClockRate(uint32_t handle, uint32_t rate)
{
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        rtp->clockRate = rate;
        return 0u;
    });
}

uint32_t RtpSetExternalJitter(uint32_t handle, uint32_t jitterMs, uint32_t rate)
{
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *entry) {
        rtp->jitterMs = jitterMs;
        // Outside this range of stream numbers the rate argument is ignored and the call still
        // succeeds; the jitter above is stored for every stream.
        if (entry->strmNo >= kJitterStreamFirst && entry->strmNo <= kJitterStreamLast) {
            rtp->clockRate = rate;
        }
        return 0u;
    });
}

namespace {

// Shared by the two bandwidth setters, which differ just in the burst flag. The transport handle
// is copied under the lock and used after its release, and the transport's own result is returned.
uint32_t ForwardRate(uint32_t handle, uint32_t kbps, const char *function, bool burst)
{
    uint32_t transport = 0;
    {
        RtpLocked l(handle);
        if (l.rtp == nullptr) {
            RtpLogInvalid(function);
            return 1;
        }
        transport = l.rtp->transport;
    }
    const uint32_t port = RtpComSlotOf(handle);
    return burst ? TransportSetBursty(transport, port, kbps) : TransportSetBitrate(transport, port, kbps);
}

} // namespace

uint32_t RtpSetBandwidth(uint32_t handle, uint32_t kbps)
{
    LogCall(__FUNCTION__, __LINE__, handle, kbps, true);
    return ForwardRate(handle, kbps, __FUNCTION__, false);
}

uint32_t RtpSetBurstyBandwidth(uint32_t handle, uint32_t kbps)
{
    LogCall(__FUNCTION__, __LINE__, handle, kbps, true);
    return ForwardRate(handle, kbps, __FUNCTION__, true);
}

uint32_t RtpSetOriginalSeqNum(uint32_t handle, uint32_t seq)
{
    LogCall(__FUNCTION__, __LINE__, handle, seq, true);
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        // Replaces the random start that init drew for a sender. The value is stored as given,
        // without the 16-bit mask used there.
        rtp->maxSeqIndex = seq;
        return 0u;
    });
}

uint32_t RtpSetOriginalTimeStamp(uint32_t handle, uint32_t ts)
{
    LogCall(__FUNCTION__, __LINE__, handle, ts, true);
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        rtp->timestampAccumulator = ts;
        return 0u;
    });
}

uint32_t RtpResetSeqNum(uint32_t handle)
{
    // Goes back to 0 and not to a new random start; RtpSetOriginalSeqNum can set another one
    // afterwards. The timestamp and the statistics are left as they are.
    return WithRtp(handle, __FUNCTION__, 1, [](RtpInstance *rtp, RtpComInstance *) {
        rtp->maxSeqIndex = 0;
        rtp->firstSeqIndex = 0;
        return 0u;
    });
}

uint32_t RtpSetStreamNotify(uint32_t handle, RtpStreamNotify notify)
{
    LogCall(__FUNCTION__, __LINE__, handle, PointerWord(reinterpret_cast<const void *>(notify)), false);
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        // The pointer is swapped under the instance's lock, as in the callback setters that
        // follow, so code holding that lock sees either the old or the new one.
        rtp->streamNotify = notify;
        return 0u;
    });
}

uint32_t RtpSetPktSndTmCallback(uint32_t handle, RtpSendTimeFunc callback)
{
    LogCall(__FUNCTION__, __LINE__, handle, PointerWord(reinterpret_cast<const void *>(callback)), false);
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        rtp->sendTimeCallback = callback;
        return 0u;
    });
}

uint32_t RtpSetCreateRecvRecovery(uint32_t handle, RtpCreateRecoveryFunc callback)
{
    LogCall(__FUNCTION__, __LINE__, handle, PointerWord(reinterpret_cast<const void *>(callback)), false);
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        rtp->createRecoveryList = callback;
        return 0u;
    });
}

uint32_t RtpSetAfterSortHook(uint32_t handle, RtpAfterSortFunc callback)
{
    LogCall(__FUNCTION__, __LINE__, handle, PointerWord(reinterpret_cast<const void *>(callback)), false);
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        rtp->afterSort = callback;
        return 0u;
    });
}

uint32_t RtpSetRetransTime(uint32_t handle, uint32_t ms, uint8_t reportRetransmissions, uint8_t judgeKeyFrame)
{
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        // An interval of 0 gives up the fixed value and returns to the RTCP round trip, as
        // RtpRetransInterval chooses. The two flags are overwritten on each call, so a caller
        // changing the interval alone must repeat them.
        rtp->retransIntervalMs = ms;
        rtp->reportRetransmissions = reportRetransmissions;
        rtp->judgeKeyFrame = judgeKeyFrame;
        return 0u;
    });
}

uint32_t RtpSetMaxRetransNum(uint32_t handle, uint32_t n)
{
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        // Clamps to the range 1 to RTP_RETRANS_MAX without reporting it: 0 is stored as 1, and
        // anything above the limit as the limit.
        rtp->maxRetransNum = n == 0 ? 1u : (n > RTP_RETRANS_MAX ? RTP_RETRANS_MAX : n);
        return 0u;
    });
}

uint32_t RtpSetRecoverDelayLevelByNetAdaptCompatible(uint32_t handle)
{
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        // Has an effect for product 1 alone; for any other the call succeeds and changes nothing.
        // The fixed interval set here takes precedence over the measured round trip until
        // RtpSetRetransTime changes it.
        if (MediaProcessGetProduct() == 1) {
            rtp->retransIntervalMs = kNetAdaptRetransMs;
            MediaProLog(MEDIAPRO_LOG_INFO, kModule, __FILE__, __LINE__,
                        "RtpSetRecoverDelayLevelByNetAdaptCompatible rtpHdl=%#x maxRetransNum=%u", handle,
                        kNetAdaptRetransMs);
        }
        return 0u;
    });
}

uint32_t RtpSetMaxRetransNumByNetAdaptCompatible(uint32_t handle)
{
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *) {
        if (MediaProcessGetProduct() == 1) {
            // Overwrites any count set earlier, and a later RtpSetMaxRetransNum overwrites this
            // one in turn: the last call wins.
            rtp->maxRetransNum = kNetAdaptRetransNum;
            MediaProLog(MEDIAPRO_LOG_INFO, kModule, __FILE__, __LINE__,
                        "RtpSetMaxRetransNumByNetAdaptCompatible handle=%#x maxRetransNum=%u", handle,
                        kNetAdaptRetransNum);
        }
        return 0u;
    });
}

uint32_t RtpSetQueueId(uint32_t handle, uint32_t queueId)
{
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *, RtpComInstance *entry) {
        // Kept on the registry entry and not in the RTP record, as is the extension flag below;
        // the handle must still be that of an RTP instance.
        entry->queueId = queueId;
        return 0u;
    });
}

uint32_t RtpSetExtensionCheck(uint32_t handle, uint8_t flag)
{
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *, RtpComInstance *entry) {
        entry->extCheck = flag;
        return 0u;
    });
}

uint32_t RtpUpdateJitterBuffer(uint32_t handle, uint32_t delayMs)
{
    // A delay of 0 means no change. It returns success before the handle is looked at, so even an
    // invalid handle gets 0.
    if (delayMs == 0) {
        return 0;
    }
    return WithRtp(handle, __FUNCTION__, 1, [&](RtpInstance *rtp, RtpComInstance *entry) {
        // Only a pure sender takes this branch; an instance that also receives has its receive
        // cache adjusted and its send cache left alone.
        if (RtpComDirOf(entry->id) == RTP_COM_DIR_SEND) {
            RtpJbSetJitterLength(rtp->sendCache, delayMs);
        } else {
            // Kept for a cache made later: the stream layer sets the delay before the cache mode.
            rtp->recvDelayMs = delayMs;
            RtpJbSetJitterLength(rtp->recvCache, delayMs);
        }
        return 0u;
    });
}

// ---- Getters ----------------------------------------------------------------------------------

uint32_t RtpGetSSRC(uint32_t handle)
{
    return WithRtp(handle, __FUNCTION__, 0, [](RtpInstance *rtp, RtpComInstance *) { return rtp->ssrc; });
}

uint32_t RtpGetMaxSeq(uint32_t handle)
{
    return WithRtp(handle, __FUNCTION__, 0, [](RtpInstance *rtp, RtpComInstance *) { return rtp->maxSeqIndex; });
}

uint32_t RtpGetMaxTs(uint32_t handle)
{
    return WithRtp(handle, __FUNCTION__, 0,
                   [](RtpInstance *rtp, RtpComInstance *) { return rtp->timestampAccumulator; });
}

uint32_t RtpGetMaxAllowRtt(uint32_t handle)
{
    RtpLocked l(handle);
    // Falls back to 4 rounds for an invalid handle or an entry of another kind, without a log
    // line. That differs from the other getters, and is why WithRtp is not used.
    return l.rtp == nullptr || l.rtp->maxRetransNum == 0 ? 4u : l.rtp->maxRetransNum;
}
