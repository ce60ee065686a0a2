// The engine task table and the table of task mains it takes each task's handler and entry from.
#include <atomic>
#include <cstring>
#include <mutex>

#include "audio_entry.h"
#include "audm_ctrl.h"
#include "auds_ctrltask.h"
#include "audio_swh.h"
#include "aud_dbg.h"
#include "audm_cap_task.h"
#include "audm_log.h"
#include "auds_monitor.h"
#include "auds_apatask.h"
#include "auds_aitask.h"
#include "auds_mos.h"
#include "auds_ultrasound.h"
#include "auds_aotask.h"
#include "auds_sdlocn.h"
#include "auds_xpu.h"
#include "auds_dectask.h"
#include "auds_automixer.h"

namespace {

struct TaskRow {
    const char *name;
    int32_t priority;
};

// The fixed order of the engine task table; the capture, playback, decoder, mixer,
// voice-processing and slave-processor tasks run at real-time priority.
const TaskRow kRows[AUD_ENGINE_TASK_NUM] = {
    {"AUDMCTRL", 0},     {"AUDCTRL", 0},       {"AUDAI", 99},         {"AUDAO", 99},       {"AUDDEC", 99},
    {"AUDAM", 99},       {"AUDSWH", 0},        {"AUDMAEC", 99},       {"AUDSL", 0},        {"AUDCAP", 0},
    {"AUDDBG", 0},       {"AUDVQE", 0},        {"AUDXPU", 99},        {"AUDMONIT", 0},     {"AUDFMQDOWN", 0},
    {"AUDFMQUP", 0},     {"AUDFMQSUBMIX", 0},  {"AUDULTRASOUND", 0},  {"AUDFMQHDMI", 0},   {"AUDWAKEUP", 0},
};

// The task mains, one row per table record. A module fills its task's row once, before the
// engine starts; the start-up reads the rows on the thread that starts the engine.
struct TaskMain {
    std::atomic<OsMsgHandler> handler;
    std::atomic<OsTaskEntry> entry;
};
TaskMain g_mains[AUD_ENGINE_TASK_NUM];

struct TableHolder {
    OsTaskInfo table[AUD_ENGINE_TASK_NUM];
    TableHolder()
    {
        std::memset(table, 0, sizeof(table));
        for (uint32_t i = 0; i < AUD_ENGINE_TASK_NUM; ++i) {
            std::strncpy(table[i].name, kRows[i].name, sizeof(table[i].name) - 1u);
            table[i].priority = kRows[i].priority;
            table[i].stackSize = 0u;
            table[i].queueDepth = AUD_TASK_QUEUE_DEPTH;
        }
        // The engine manager.
        g_mains[0].handler.store(AudmCtrlMsgHandler);
        g_mains[0].entry.store(AudmCtrlTaskEntry);
        // The device monitor task.
        g_mains[13].handler.store(AudMonitorMsgHandler);
        g_mains[13].entry.store(AudMonitorTaskEntry);
        // The packet switch task.
        g_mains[6].handler.store(AudSwhMsgHandler);
        g_mains[6].entry.store(AudSwhTaskEntry);
        // The input task.
        g_mains[2].handler.store(AudAIMsgHandler);
        g_mains[2].entry.store(AudAITaskEntry);
        // The capture task.
        g_mains[9].handler.store(AudCapMsgHandler);
        g_mains[9].entry.store(AudCapTaskEntry);
        // The debug task.
        g_mains[10].handler.store(AudDbgMsgHandler);
        g_mains[10].entry.store(AudDbgTaskEntry);
        // The voice-quality task.
        g_mains[11].handler.store(AudVQEMsgHandler);
        g_mains[11].entry.store(AudVQETaskEntry);
        // The output task.
        g_mains[3].handler.store(AudAOMsgHandler);
        g_mains[3].entry.store(AudAOTaskEntry);
        // The decode task.
        g_mains[4].handler.store(AudDecMsgHandler);
        g_mains[4].entry.store(AudDecTaskEntry);
        // The engine service control task.
        g_mains[1].handler.store(AudCtrlMsgHandler);
        g_mains[1].entry.store(AudCtrlTaskEntry);
        // The voice-processing task.
        g_mains[7].handler.store(AudAPAMsgHandler);
        g_mains[7].entry.store(AudApaTaskEntry);
        // The automixer task.
        g_mains[5].handler.store(AudAMMsgHandler);
        g_mains[5].entry.store(AudAMTaskEntry);
        // The ultrasound task.
        g_mains[17].handler.store(AudUltraSoundMsgHandler);
        g_mains[17].entry.store(AudUltraSoundTaskEntry);
        // The localisation task.
        g_mains[8].handler.store(AudSdlocnMsgHandler);
        g_mains[8].entry.store(AudSdlocnTaskEntry);
        // The offload task.
        g_mains[12].handler.store(AudXpuMsgHandler);
        g_mains[12].entry.store(AudXpuTaskEntry);
        // The wake-up task is this module's own.
        g_mains[AUD_ENGINE_TASK_NUM - 1u].handler.store(AudWakeupMsgHandler);
        g_mains[AUD_ENGINE_TASK_NUM - 1u].entry.store(AudWakeupTaskEntry);
    }
};

TableHolder &Holder()
{
    static TableHolder holder;
    return holder;
}

int32_t RowOf(const char *name)
{
    for (uint32_t i = 0; i < AUD_ENGINE_TASK_NUM; ++i) {
        if (std::strcmp(kRows[i].name, name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // namespace

extern "C" int AudWakeupTaskEntry(OsTaskInfo *self)
{
    (void)self;
    return 0;
}

extern "C" int AudWakeupMsgHandler(TagMsgBlock *msg)
{
    (void)msg;
    return 0;
}

extern "C" const OsTaskInfo *AudGetEngineTaskTable(void)
{
    static std::mutex mu;
    std::lock_guard<std::mutex> lock(mu);
    TableHolder &holder = Holder();
    for (uint32_t i = 0; i < AUD_ENGINE_TASK_NUM; ++i) {
        holder.table[i].handler = g_mains[i].handler.load(std::memory_order_acquire);
        holder.table[i].entry = g_mains[i].entry.load(std::memory_order_acquire);
    }
    return holder.table;
}

extern "C" OsTaskEntry AudEntryGetTaskEntry(const char *name)
{
    (void)Holder();
    int32_t row = name != nullptr ? RowOf(name) : -1;
    return row < 0 ? nullptr : g_mains[row].entry.load(std::memory_order_acquire);
}

extern "C" uint32_t AudEntrySetTaskMain(const char *name, OsMsgHandler handler, OsTaskEntry entry)
{
    (void)Holder();
    int32_t row = name != nullptr ? RowOf(name) : -1;
    if (row < 0 || entry == nullptr) {
        return 1u;
    }
    g_mains[row].handler.store(handler, std::memory_order_release);
    g_mains[row].entry.store(entry, std::memory_order_release);
    return 0u;
}
