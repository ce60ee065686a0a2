/*
 * The audio service's id tables: the trace names of its message ids, the pairing of its ids
 * with the engine's, the ids that carry or are answered with a data block, and the task-loop
 * helpers (see aud_ser_comm.h).
 */
#include <cstddef>
#include <cstdint>

#include "aud_ser_comm.h"

namespace {

constexpr uint32_t kLastSerId = 185u;
constexpr uint32_t kLastEngineId = 3502u;

/* One run of consecutive service ids paired with consecutive engine ids. */
struct IdRun {
    uint16_t firstSer;
    uint16_t lastSer;
    uint16_t firstEngine;
};

constexpr IdRun kRuns[] = {
    {0, 5, 1000},     {6, 23, 1500},    {24, 24, 1540},   {25, 26, 1542},   {27, 33, 1518},
    {34, 34, 1545},   {35, 37, 1547},   {38, 43, 1525},   {45, 46, 1532},   {47, 48, 1569},
    {49, 54, 1534},   {55, 55, 1544},   {56, 56, 1541},   {57, 57, 1546},   {58, 65, 1550},
    {66, 72, 1559},   {73, 73, 1567},   {74, 97, 2000},   {98, 127, 2500},  {128, 137, 2532},
    {139, 143, 3000}, {144, 145, 3500}, {175, 175, 3502}, {176, 176, 1566}, {177, 178, 3005},
    {185, 185, 1568},
};

struct IdPair {
    uint16_t ser;
    uint16_t engine;
};

constexpr size_t PairCount()
{
    size_t n = 0;
    for (const IdRun &r : kRuns) {
        n += static_cast<size_t>(r.lastSer - r.firstSer + 1);
    }
    return n;
}

constexpr size_t kPairCount = PairCount();
static_assert(kPairCount == 149, "149 id pairs");

/* The pair table in run order: both directions search it linearly, the first match wins. */
struct PairTable {
    IdPair pairs[kPairCount];
};

constexpr PairTable MakePairs()
{
    PairTable t{};
    size_t i = 0;
    for (const IdRun &r : kRuns) {
        for (uint16_t s = r.firstSer; s <= r.lastSer; ++s) {
            t.pairs[i].ser = s;
            t.pairs[i].engine = static_cast<uint16_t>(r.firstEngine + (s - r.firstSer));
            ++i;
        }
    }
    return t;
}

constexpr PairTable kPairs = MakePairs();

constexpr uint16_t kDataIds[] = {2, 42, 58, 59, 66, 77, 85, 86, 87, 94, 132, 156, 157, 167};
constexpr uint16_t kResponseIds[] = {38, 39, 40, 45, 46, 47, 48, 71, 82, 83, 96,
                                     97, 145, 146, 149, 155, 161, 162, 179, 180, 181};

template <size_t N>
bool InList(const uint16_t (&list)[N], uint32_t id)
{
    for (uint16_t v : list) {
        if (v == id) {
            return true;
        }
    }
    return false;
}

/* The first five names of the trace table end in a comma. */
const char *const kFirstNames[] = {"MSG_TERM_SHUT_DOWN,", "MSG_FLASH_DATA,", "MSG_SYS_CHECK_ENGINE_READY,",
                                   "MSG_TERMINAL_SLEEP,", "MSG_SET_INSTTALL_ATION,"};

}  // namespace

const char *AudSerGetAudsMsgStr(uint32_t msgId)
{
    if (msgId > kLastSerId) {
        return "UnknowMsg";
    }
    if (msgId >= 1u && msgId <= 5u) {
        return kFirstNames[msgId - 1u];
    }
    const char *name = AudSerGetMsgName(msgId);
    return name != nullptr ? name : "UnknowMsg";
}

uint32_t AudSerMsg2IAEMsg(uint32_t msgId)
{
    if (msgId > kLastSerId) {
        return msgId;
    }
    for (const IdPair &p : kPairs.pairs) {
        if (p.ser == msgId) {
            return p.engine;
        }
    }
    return msgId;
}

uint32_t AudIAEMsg2SerMsg(uint32_t msgId)
{
    if (msgId > kLastEngineId) {
        return msgId;
    }
    for (const IdPair &p : kPairs.pairs) {
        if (p.engine == msgId) {
            return p.ser;
        }
    }
    return msgId;
}

bool IsApiDataMsg(uint32_t msgId)
{
    return InList(kDataIds, msgId);
}

bool IsApiResponseMsg(uint32_t msgId)
{
    return InList(kResponseIds, msgId);
}

uint32_t AudSerMsgGetTraceLevel(void)
{
    return 1u;
}

uint32_t AudSerAsynTransferMasterMsg(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg,
                                     uint32_t dataFlag)
{
    return AudsSendMsgToCpu(cpu, srcTask, dstTask, "AUDIO_MAIN", msg, dataFlag);
}

uint32_t AudSerAsynTransferBigDataMsg(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg)
{
    return AudsSendMsgToCpu(cpu, srcTask, dstTask, "AUDIO_MAIN", msg, 1u);
}
