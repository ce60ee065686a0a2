// The four frame-queue pump tasks: each waits for the control task, names its thread, runs its
// message loop and, on its one message, calls the stream callback it pumps (none is registered
// in this system, so the calls do nothing).
#include <cstring>

#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audio_entry.h"
#include "auds_ctrltask.h"
#include "iae_stream_extern.h"
#include "iae_stream_impl.h"
#include "vyra_os_thread.h"

namespace {

// Drives four near-identical tasks from one table, a row of which holds a task's name, ids, log
// lines and action. Loading the library registers an entry and a handler for each name. The entry
// function brings its thread up through Entry and stays in the message loop there; the handler
// passes a message to Handle, which parses it and runs the row's action if the id matches. The
// extern "C" functions only pick the row.
struct Pump {
    const char *name;
    uint32_t taskId;
    uint32_t msgId;
    const char *startLine;
    const char *loopLine;
    const char *loopFailLine;
    void (*action)();
};

// Rows are picked by position, so their order must match the enum below. The message ids do not
// follow that order: the first row has 1543 and the second 1542.
const Pump kPumps[] = {
    {"AUDFMQDOWN", TASKIDX_AUDFMQDOWN, 1543u, "[%s]FmqDownTaskEntry Start OK!", "FMQREAD ENTER MSG HANDEL LOOP.",
     "[%s]OsMsgTask RoutineByName fail, return[0x%x]!", [] { (void)IAEOnStramWriteCallback(); }},
    {"AUDFMQUP", TASKIDX_AUDFMQUP, 1542u, "[%s]FmqUpTaskEntry Start OK!", "FMQWRITE ENTER MSG HANDEL LOOP.",
     "[%s]OsMsgTaskRoutineByName fail, return[0x%x]!",
     [] { (void)IAEOnStramReadCallback(IAE_STREAM_ANDROID, 0u, nullptr, 0u); }},
    {"AUDFMQSUBMIX", TASKIDX_AUDFMQSUBMIX, 1544u, "[%s]FmqSubmixTaskEntry Start OK!",
     "FMQSUBMIX ENTER MSG HANDEL LOOP.", "[%s]OsMsgTaskRoutineByName fail, return[0x%x]!",
     [] { (void)IAEOnStramReadCallback(IAE_STREAM_SUBMIX, 0u, nullptr, 0u); }},
    {"AUDFMQHDMI", TASKIDX_AUDFMQHDMI, 1545u, "[%s]FmqSubmixTaskEntry Start OK!", "FMQSUBMIX ENTER MSG HANDEL LOOP.",
     "[%s]OsMsgTaskRoutineByName fail, return[0x%x]!",
     [] { (void)IAEOnStramReadCallback(IAE_STREAM_HDMI, 0u, nullptr, 0u); }},
};
enum { kDown, kUp, kSubmix, kHdmi };

int Entry(const Pump &p)
{
    // Comes first, so that nothing below runs before the wait for the control task has returned.
    AudWaitForCtrlTskInitOk(p.name);
    (void)OsPthreadSetName(p.name);
    IAE_SLOGI(p.startLine, p.name);
    (void)AudSetTaskCpuAffinity(p.taskId);
    // Both start flags: the control task's start-up and quit read them.
    AudsTaskInfo *tasks = AudsGetTaskInfo();
    // Both flags are set before the loop is entered, because that call holds the thread for as
    // long as the loop runs.
    AudsAnnounceTaskInit(p.taskId);
    tasks->isLoop[p.taskId].store(1u);
    IAE_SLOGI("%s", p.loopLine);
    const uint32_t r = OsMsgTaskRoutineByName(p.name);
    // A failed loop is only logged; the entry function returns 0 either way.
    if (r != 0u) {
        IAE_SLOGE(p.loopFailLine, p.name, r);
    }
    return 0;
}

int Handle(const Pump &p, TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AUDM_CHECK_PTR_LOG("osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    // A parse failure goes back to the caller as its own code, and the action is not run.
    const uint32_t r = AudParseTaskMsg(osMsg, &msg, p.name, AUD_TASK_LOG_MANAGER);
    if (r != 0u) {
        return static_cast<int>(r);
    }
    // Any other id is dropped silently and still returns 0.
    if (msg.uwMsgID == p.msgId) {
        p.action();
    }
    return 0;
}

}  // namespace

extern "C" int AudFmqDownTaskEntry(OsTaskInfo *) { return Entry(kPumps[kDown]); }
extern "C" int AudFmqUpTaskEntry(OsTaskInfo *) { return Entry(kPumps[kUp]); }
extern "C" int AudFmqSubmixTaskEntry(OsTaskInfo *) { return Entry(kPumps[kSubmix]); }
extern "C" int AudFmqHdmiTaskEntry(OsTaskInfo *) { return Entry(kPumps[kHdmi]); }
extern "C" int AudFmqDownMsgHandler(TagMsgBlock *msg) { return Handle(kPumps[kDown], msg); }
extern "C" int AudFmqUpMsgHandler(TagMsgBlock *msg) { return Handle(kPumps[kUp], msg); }
extern "C" int AudFmqSubmixMsgHandler(TagMsgBlock *msg) { return Handle(kPumps[kSubmix], msg); }
extern "C" int AudFmqHdmiMsgHandler(TagMsgBlock *msg) { return Handle(kPumps[kHdmi], msg); }

namespace {
// The four rows of the engine task table, filled when the library loads.
const bool g_rows = [] {
    (void)AudEntrySetTaskMain("AUDFMQDOWN", AudFmqDownMsgHandler, AudFmqDownTaskEntry);
    (void)AudEntrySetTaskMain("AUDFMQUP", AudFmqUpMsgHandler, AudFmqUpTaskEntry);
    (void)AudEntrySetTaskMain("AUDFMQSUBMIX", AudFmqSubmixMsgHandler, AudFmqSubmixTaskEntry);
    (void)AudEntrySetTaskMain("AUDFMQHDMI", AudFmqHdmiMsgHandler, AudFmqHdmiTaskEntry);
    return true;
}();
}  // namespace
