// The input levels as the engine core asks for them: per-equipment statistics over windows of
// five reports, an 80-slot history of window maxima, the periodic level logs and the 384-byte
// report record for the engine manager. The output task keeps the same statistics for its
// outputs; this report is what reads them (the output task updates them while answering) and
// what moves their window, slot and sums together with its own.
#include <cstdio>
#include <cstring>
#include <string>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_dev_caps.h"
#include "auds_ai_internal.h"
#include "auds_automixer.h"
#include "auds_apa.h"
#include "auds_ao_proc.h"
#include "auds_aotask.h"
#include "auds_ctrltask.h"

namespace audai {
namespace {

constexpr uint32_t kStatNum = AUDAI_EQUIP_NUM + 1u;  // the equipments and "AUTOMIC"
constexpr uint32_t kAutoMic = AUDAI_EQUIP_NUM;
constexpr uint32_t kHistory = 80u;
constexpr uint32_t kWindow = 5u;
constexpr uint32_t kLogPeriod = 400u;
constexpr uint32_t kStatEquips = 95u;

struct Stat {
    uint32_t current;
    uint32_t maximum;
    uint32_t minimum;
    uint32_t sum;
    uint32_t history[kHistory];
};

Stat g_stats[kStatNum];
uint32_t g_reports;
uint32_t g_slot;
std::atomic<uint32_t> g_windowEpoch{0};
std::atomic<uint32_t> g_periodEpoch{0};

void Account(Stat &s, uint32_t display, int32_t dBu)
{
    const uint32_t value = (display == 0u && dBu >= -44) ? 1u : display;
    s.current = display;
    if (display > s.maximum) {
        s.maximum = value;
    }
    if (display < s.minimum) {
        s.minimum = value;
    }
    s.sum += value;
    s.history[g_slot] = s.maximum;
}

// The loudest of the equipments that can carry speech.
void Loudest(uint32_t *display, int32_t *dBu)
{
    *display = 0u;
    *dBu = -61;
    for (uint32_t e = 0; e < AUDAI_EQUIP_NUM; ++e) {
        if (!(e <= 30u || (e >= 40u && e <= 48u))) {
            continue;
        }
        const AiLevel &lv = Equip(e).level;
        const uint32_t shown = lv.display.load(std::memory_order_relaxed);
        const int32_t level = lv.dBu.load(std::memory_order_relaxed);
        *display = shown > *display ? shown : *display;
        *dBu = level > *dBu ? level : *dBu;
    }
}

uint32_t HistorySum(const Stat &s)
{
    uint32_t sum = 0;
    for (uint32_t v : s.history) {
        sum += v;
    }
    return sum;
}

// The output task's statistics of every output, or null.
const AudAoOutLevelEntry *OutStats()
{
    static AudAoOutLevelEntry outs[AUDAO_OUT_PORT_NUM];
    return AudAoOutLevelTable(AUDAO_LEVEL_TABLE_READ, outs, AUDAO_OUT_PORT_NUM) == 0u ? outs : nullptr;
}

// The main output's part of the "EquipVol:" line: its first output's history, then the second's
// when it differs.
bool MainOutHistory(std::string *equip)
{
    uint32_t count = 0;
    AudmDevCapacity **caps = AudmGetOutputDevCaps(&count);
    const AudAoOutLevelEntry *outs = OutStats();
    for (uint32_t i = 0; caps != nullptr && outs != nullptr && i < count; ++i) {
        const AudmDevCapacity *cap = caps[i];
        if (cap == nullptr || std::strcmp(cap->devName, "MAIN_OUT") != 0 || cap->subDevNum == 0u) {
            continue;
        }
        const uint32_t first = cap->subDevs[0].equipId;
        const uint32_t second = cap->subDevNum > 1u ? cap->subDevs[1].equipId : AUDAO_OUT_PORT_NUM;
        if (first >= AUDAO_OUT_PORT_NUM) {
            continue;
        }
        char h[512];
        AudAiCompactHistory(outs[first].history, h, sizeof(h));
        *equip += std::string(cap->devName) + "[" + h;
        const bool differs = second < AUDAO_OUT_PORT_NUM &&
                             std::memcmp(outs[first].history, outs[second].history, sizeof(outs[first].history)) != 0;
        if (differs) {
            AudAiCompactHistory(outs[second].history, h, sizeof(h));
            *equip += std::string(",") + h;
        } else {
            *equip += ",...";
        }
        *equip += "]";
        return true;
    }
    return false;
}

void WriteInVol()
{
    uint32_t count = 0;
    AudmDevCapacity **caps = AudmGetInputDevCaps(&count);
    std::string text = "inVol:";
    std::string equip = "EquipVol:";
    bool anyEquip = false;
    for (uint32_t i = 0; caps != nullptr && i < count; ++i) {
        const AudmDevCapacity *cap = caps[i];
        if (cap == nullptr) {
            continue;
        }
        text += cap->devName;
        text += "[";
        const bool named = std::strcmp(cap->devName, "XLR") == 0 || std::strcmp(cap->devName, "RCA") == 0 ||
                           std::strcmp(cap->devName, "LINE IN") == 0;
        if (named) {
            equip += cap->devName;
            equip += "[";
            anyEquip = true;
        }
        for (uint32_t k = 0; k < cap->subDevNum && k < AUDM_SUB_DEV_MAX; ++k) {
            const uint32_t e = cap->subDevs[k].equipId;
            if (e >= AUDAI_EQUIP_NUM) {
                continue;
            }
            text += (k != 0u ? " " : "") + std::to_string(HistorySum(g_stats[e]));
            if (named) {
                char h[512];
                AudAiCompactHistory(g_stats[e].history, h, sizeof(h));
                equip += (k != 0u ? "," : "") + std::string(h);
            }
        }
        text += "]";
        if (named) {
            equip += "] ";
        }
    }
    AI_LOGW("%s", text.c_str());
    anyEquip = MainOutHistory(&equip) || anyEquip;
    char h[512];
    AudAiCompactHistory(g_stats[kAutoMic].history, h, sizeof(h));
    equip += " AUTOMIC[" + std::string(h) + "]";
    if (anyEquip) {
        AI_LOGW("%s", equip.c_str());
    }
}

// AudsWriteOutPortVolInfo: the outputs' line, from the output task's statistics.
void WriteOutVol()
{
    const AudAoOutLevelEntry *outs = OutStats();
    uint32_t count = 0;
    AudmDevCapacity **caps = AudmGetOutputDevCaps(&count);
    std::string text = "outVol:";
    for (uint32_t i = 0; caps != nullptr && i < count; ++i) {
        if (caps[i] == nullptr) {
            continue;
        }
        text += caps[i]->devName;
        text += "[";
        for (uint32_t k = 0; k < caps[i]->subDevNum && k < AUDM_SUB_DEV_MAX; ++k) {
            const uint32_t port = caps[i]->subDevs[k].equipId;
            const uint32_t sum = outs != nullptr && port < AUDAO_OUT_PORT_NUM ? outs[port].historySum : 0u;
            text += (k != 0u ? " " : "") + std::to_string(sum);
        }
        text += "]";
    }
    // Each task's own run counters, as the control task's debug listing prints them.
    const AiTaskInfo &t = Task();
    const AudApaInfo *apa = AudApaGetState();
    const AudAMTaskCtx *am = AudAMGetCtx();
    char tail[200];
    (void)snprintf(tail, sizeof(tail), " AI:[%u %llx] AO:%u MAEC:[%u %llx] APA:[%u %llx] AM:%u",
                   t.ulAIProCnt.load(std::memory_order_relaxed),
                   static_cast<unsigned long long>(t.procTimeUs.load(std::memory_order_relaxed)), AudAoGetProcTimes(),
                   apa != nullptr ? AudApaCount32(&apa->frameCount) : 0u,
                   static_cast<unsigned long long>(apa != nullptr ? AudApaCount64(&apa->frameCostUs) : 0u),
                   apa != nullptr ? AudApaCount32(&apa->apaProcessCnt) : 0u,
                   static_cast<unsigned long long>(apa != nullptr ? AudApaCount64(&apa->lastStat) : 0u),
                   am != nullptr ? am->ulAMProCnt.load(std::memory_order_relaxed) : 0u);
    text += tail;
    AI_LOGW("%s", text.c_str());
}

}  // namespace

// Called by the engine core's report timer message.
uint32_t ReportSysDevInfo()
{
    AiTaskInfo &t = Task();
    if (t.sleepStatus != 0u) {
        return 0u;
    }
    int32_t record[96] = {};
    static_assert(sizeof(record) == 384u, "report record");
    for (uint32_t p = 0; p < 3u; ++p) {
        record[p] = static_cast<int32_t>(AudAoGetMainOutVol(p));
    }
    record[90] = static_cast<int32_t>(t.bVolInfoSwitch);
    if (t.bVolInfoSwitch != 0u) {
        for (uint32_t i = 0; i < kStatEquips; ++i) {
            const AiLevel &lv = Equip(i).level;
            Account(g_stats[i], lv.display, lv.dBu);
        }
        uint32_t display = 0;
        int32_t dBu = -61;
        Loudest(&display, &dBu);
        Account(g_stats[kAutoMic], display, dBu);
        // The output task's statistics move while it answers.
        for (uint32_t p = 0; p < AUDAO_OUT_PORT_NUM; ++p) {
            (void)AudAoGetMainOutVol(p);
        }
        g_reports++;
        if (g_reports % kWindow == 0u) {
            g_slot = (g_slot + 1u) % kHistory;
            for (Stat &s : g_stats) {
                s.maximum = 0u;
                s.minimum = UINT32_MAX;
            }
            (void)AudAoOutLevelTable(AUDAO_LEVEL_TABLE_ADVANCE, nullptr, 0u);
            g_windowEpoch.fetch_add(1u, std::memory_order_release);
        }
        if (g_reports % kLogPeriod == 0u) {
            WriteInVol();
            WriteOutVol();
            for (Stat &s : g_stats) {
                s.sum = 0u;
            }
            (void)AudAoOutLevelTable(AUDAO_LEVEL_TABLE_CLEAR_SUMS, nullptr, 0u);
            for (uint32_t e = 0; e <= 85u; ++e) {
                Equip(e).level.dBu = -61;
                Equip(e).level.display = 0u;
            }
            g_periodEpoch.fetch_add(1u, std::memory_order_release);
        }
    }
    AudSerMsg msg = {};
    msg.uwMsgID = static_cast<uint16_t>(AUDS_MSG_SYS_GET_AI_DEV_INFO);
    msg.sdwParam1 = reinterpret_cast<intptr_t>(record);
    msg.sdwParam2 = static_cast<int32_t>(sizeof(record));
    const uint32_t ret = AudsTransferMsg2DstCpu(AudsGetAudmCpuId(), TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, &msg, 1u);
    if (ret != 0u) {
        AI_LOGE("[%s]Send Msg  Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", "AudAiReportSysDevInfo",
                static_cast<unsigned>(TASKIDX_AUDCTRL), AUDS_MSG_SYS_GET_AI_DEV_INFO, ret);
    }
    return ret;
}

void ResetStats()
{
    std::memset(g_stats, 0, sizeof(g_stats));
    for (Stat &s : g_stats) {
        s.minimum = UINT32_MAX;
    }
    g_reports = 0u;
    g_slot = 0u;
}

}  // namespace audai

using namespace audai;

extern "C" void AudAiCompactHistory(const uint32_t *history, char *out, uint32_t size)
{
    if (history == nullptr || out == nullptr || size == 0u) {
        return;
    }
    uint32_t lead = 0;
    while (lead < kHistory && history[lead] == 0u) {
        ++lead;
    }
    uint32_t trail = 0;
    while (trail < kHistory && history[kHistory - 1u - trail] == 0u) {
        ++trail;
    }
    std::string s;
    if (lead > 5u && trail < lead) {
        s = "...";
        for (uint32_t i = lead - 1u; i < kHistory; ++i) {
            s += std::to_string(history[i]);
        }
    } else if (trail < 6u || trail < lead) {
        for (uint32_t i = 0; i < kHistory; ++i) {
            s += std::to_string(history[i]);
        }
    } else {
        for (uint32_t i = 0; i <= kHistory - trail && i < kHistory; ++i) {
            s += std::to_string(history[i]);
        }
        s += "...";
    }
    (void)snprintf(out, size, "%s", s.c_str());
}

extern "C" uint32_t AudAiGetStatWindowEpoch(uint32_t *periodEpoch)
{
    if (periodEpoch != nullptr) {
        *periodEpoch = g_periodEpoch.load(std::memory_order_acquire);
    }
    return g_windowEpoch.load(std::memory_order_acquire);
}

extern "C" uint32_t AudAiDbgGetStat(uint32_t equip, uint32_t *current, uint32_t *maximum, uint32_t *sum,
                                    uint32_t *slot)
{
    if (equip >= kStatNum) {
        return 1u;
    }
    if (current != nullptr) {
        *current = g_stats[equip].current;
    }
    if (maximum != nullptr) {
        *maximum = g_stats[equip].maximum;
    }
    if (sum != nullptr) {
        *sum = g_stats[equip].sum;
    }
    if (slot != nullptr) {
        *slot = g_slot;
    }
    return 0u;
}

extern "C" uint32_t AudAiGetMaxDisplayLevel(void)
{
    uint32_t display = 0;
    int32_t dBu = -61;
    Loudest(&display, &dBu);
    return display;
}

extern "C" int32_t AudAiGetMaxDbLevel(void)
{
    uint32_t display = 0;
    int32_t dBu = -61;
    Loudest(&display, &dBu);
    return dBu;
}
