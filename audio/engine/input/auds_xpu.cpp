// The offload task AUDXPU: the DSP libraries of the `dspcapacity` section, the batch that answers
// the waiting requests, and the requester's side with its bounded wait.
#include "aud_msg_ids.h"
#include "auds_xpu.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_ctrl_cep.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "vyra_audio_msg.h"
#include "vyra_os_file.h"
#include "vyra_os_thread.h"

namespace {

#define XPU_LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define XPU_LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)
#define XPU_SLAVE(level, ...) (void)AudsSlaveLog((level), __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

constexpr const char *kTaskName = "AUDXPU";

struct DspLib {
    void *handle;
    AudDspOps ops;
    uint32_t created;
};

struct XpuState {
    DspLib libs[AUDXPU_MAX_DSP];
    uint32_t dspCount;
    AudDspCreateInfo createInfo;
    int32_t lastParam;
};

XpuState g_xpu;
std::atomic<uint32_t> g_timeouts{0};
AudPeriodLogRecord g_timeoutLog = {500, 0, 0, 0};

// What a node of Q_XPU_DSP_IN_DATA carries: the ticket of a request, never the requester's
// addresses, which may be gone by the time the batch reaches it.
struct RequestNode {
    uint64_t ticket;
};

// The requests still waited for, by ticket. An answer is written into the requester's buffer and
// its semaphore posted only under this lock and only for a ticket still here; a requester that
// gives up, or is released, takes its ticket out under the same lock, so its late answer is
// recognised by the missing ticket and dropped. At most one ticket per requester.
struct InFlightRequest {
    uint64_t ticket;
    AudXpuClient *client;
};
std::mutex g_inFlightMu;
std::vector<InFlightRequest> g_inFlight;
uint64_t g_nextTicket = 0;
std::atomic<uint32_t> g_lateAnswers{0};
AudPeriodLogRecord g_lateLog = {500, 0, 0, 0};

// Under g_inFlightMu: the requester of ticket, taken out of the list when take is set.
AudXpuClient *FindInFlight(uint64_t ticket, bool take)
{
    for (auto it = g_inFlight.begin(); it != g_inFlight.end(); ++it) {
        if (it->ticket == ticket) {
            AudXpuClient *client = it->client;
            if (take) {
                g_inFlight.erase(it);
            }
            return client;
        }
    }
    return nullptr;
}

// Under g_inFlightMu: whether client's ticket was still waited for (it is taken out).
bool CancelInFlight(const AudXpuClient *client)
{
    for (auto it = g_inFlight.begin(); it != g_inFlight.end(); ++it) {
        if (it->client == client) {
            g_inFlight.erase(it);
            return true;
        }
    }
    return false;
}

void CountLateAnswer(uint64_t ticket)
{
    g_lateAnswers.fetch_add(1u);
    AudsPeriodLog(&g_lateLog, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__,
                  "[%s]answer of request[%llu] dropped: its requester gave up, count[%u]", "AudXpuDriveHifi3Dsp",
                  static_cast<unsigned long long>(ticket), g_lateAnswers.load());
}

// The batch's own output buffers: the library writes there, and what it wrote is copied to a
// requester that still waits. Grown to the largest output seen, never shrunk.
std::vector<uint8_t> g_scratch[AUDXPU_MAX_REQUESTS];

void ClearOutput(AudDspRequest *r)
{
    if (r != nullptr && r->out != nullptr && r->outLen != 0u) {
        std::memset(r->out, 0, r->outLen);
    }
}

bool Complete(const AudDspOps &ops)
{
    return ops.create != nullptr && ops.destroy != nullptr && ops.process != nullptr && ops.control != nullptr;
}

}  // namespace

extern "C" uint32_t AudsDspInit(void)
{
    std::memset(&g_xpu, 0, sizeof(g_xpu));
    const AudmXmlCfg *xml = AudmGetXmlCfg();
    const AudmDspItemCfg *dsp = AudmGetDspItemCfg();
    if (xml == nullptr || dsp == nullptr) {
        return 1u;
    }
    const uint32_t micNum = xml->beamForm.micNum;
    g_xpu.createInfo = {micNum, xml->beamForm.beamOut, micNum, 90u, 48u, 224u,
                        static_cast<uint32_t>(xml->micCheck.sdMode)};
    if (dsp->dspItemNum < 0 || dsp->dspItemNum > static_cast<int32_t>(AUDXPU_MAX_DSP)) {
        XPU_SLAVE(3, "Dsp num [%d] larger than max %d.", dsp->dspItemNum, static_cast<int>(AUDXPU_MAX_DSP));
        return 1u;
    }
    g_xpu.dspCount = static_cast<uint32_t>(dsp->dspItemNum);
    for (uint32_t i = 0; i < g_xpu.dspCount; ++i) {
        const AudmDspItem &item = dsp->dspItems[i];
        DspLib &lib = g_xpu.libs[i];
        char file[AUDM_DSP_TEXT_LEN + 1] = {};
        char entry[AUDM_DSP_TEXT_LEN + 1] = {};
        std::memcpy(file, item.libFile, AUDM_DSP_TEXT_LEN);
        std::memcpy(entry, item.entry, AUDM_DSP_TEXT_LEN);
        lib.handle = OsDLibraryOpen(file);
        if (lib.handle == nullptr) {
            XPU_SLAVE(3, "Dsp idx [%u] load dyn library failed.", i);
            return 1u;
        }
        const auto fn = reinterpret_cast<AudDspEntryFunc>(OsDLibrarySym(lib.handle, entry));
        if (fn == nullptr) {
            XPU_SLAVE(3, "Dsp idx [%u] failed to find entry func.", i);
            (void)OsDLibraryClose(lib.handle);
            lib.handle = nullptr;
            return 1u;
        }
        lib.ops.log = AudsSlaveLog;
        fn(&lib.ops);
        if (!Complete(lib.ops)) {
            XPU_SLAVE(3, "Dsp idx [%u] failed to run Entry func.", i);
            return 1u;
        }
        if (lib.ops.create(&g_xpu.createInfo) == 0) {
            (void)lib.ops.destroy(0u);
            XPU_SLAVE(1, "Dsp idx [%u] failed to run create func.", i);
            return 1u;
        }
        lib.created = 1u;
        XPU_SLAVE(1, "Dsp idx [%u] init done.", i);
    }
    return 0u;
}

extern "C" void AudsDspUnInit(void)
{
    if (AudmGetDspItemCfg() == nullptr) {
        XPU_LOGE("dspCapacityInfo is null, AudsDspUnInit failed.");
        return;
    }
    for (DspLib &lib : g_xpu.libs) {
        if (lib.created != 0u && lib.ops.destroy != nullptr) {
            (void)lib.ops.destroy(0u);
        }
        if (lib.handle != nullptr) {
            (void)OsDLibraryClose(lib.handle);
        }
        std::memset(&lib, 0, sizeof(lib));
    }
    g_xpu.dspCount = 0u;
}

extern "C" void AudXpuDriveHifi3Dsp(void)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    AudDspRequest requests[AUDXPU_MAX_REQUESTS];
    uint64_t tickets[AUDXPU_MAX_REQUESTS];
    uint32_t count = 0;
    uint32_t err = ACM_QUE_ERR_UNSET;
    // Bounded by what waited when the batch began: a requester posting meanwhile gets the next one.
    uint32_t waiting = AcmQueGetNodeNum(mgr, Q_XPU_DSP_IN_DATA, &err);
    while (waiting-- > 0u) {
        AcmQueNode *node = AcmQueGet(mgr, Q_XPU_DSP_IN_DATA, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            XPU_LOGE("[%s]queHead null.", "AudXpuDriveHifi3Dsp");
            continue;
        }
        RequestNode rn = {};
        std::memcpy(&rn, AcmQueNodePayload(node), sizeof(rn));
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        std::lock_guard<std::mutex> lock(g_inFlightMu);
        AudXpuClient *client = FindInFlight(rn.ticket, count >= AUDXPU_MAX_REQUESTS);
        if (client == nullptr) {
            CountLateAnswer(rn.ticket);
            continue;
        }
        if (count >= AUDXPU_MAX_REQUESTS) {
            XPU_LOGE("[%s]Too much requests for DSP!", "AudXpuDriveHifi3Dsp");
            XPU_SLAVE(3, "Too much requests for DSP!");
            (void)OsSemPost(&client->sem);
            continue;
        }
        requests[count] = client->request;
        std::vector<uint8_t> &scratch = g_scratch[count];
        if (scratch.size() < requests[count].outLen) {
            scratch.resize(requests[count].outLen);
        }
        requests[count].out = requests[count].outLen != 0u ? scratch.data() : nullptr;
        tickets[count] = rn.ticket;
        count++;
    }
    const DspLib &first = g_xpu.libs[0];
    if (g_xpu.dspCount > 0u && first.created != 0u && first.ops.process != nullptr) {
        if (count > 0u) {
            const int32_t rc = first.ops.process(requests, count);
            if (rc != 0) {
                XPU_LOGE("[%s]dsp proc error %d", "AudXpuDriveHifi3Dsp", static_cast<int>(rc));
            }
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            ClearOutput(&requests[i]);
        }
    }
    std::lock_guard<std::mutex> lock(g_inFlightMu);
    for (uint32_t i = 0; i < count; ++i) {
        AudXpuClient *client = FindInFlight(tickets[i], true);
        if (client == nullptr) {
            CountLateAnswer(tickets[i]);
            continue;
        }
        AudDspRequest &mine = client->request;
        const uint32_t len = mine.outLen < requests[i].outLen ? mine.outLen : requests[i].outLen;
        if (mine.out != nullptr && len != 0u) {
            std::memcpy(mine.out, requests[i].out, len);
        }
        (void)OsSemPost(&client->sem);
    }
}

extern "C" uint32_t AudXpuGetDspCount(void)
{
    return g_xpu.dspCount;
}

extern "C" int32_t AudXpuGetLastParam(void)
{
    return g_xpu.lastParam;
}

extern "C" int AudXpuMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        XPU_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudXpuMsgHandler", "osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, "AudXpuMsgHandler", 1u);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    AudsRecMsg(TASKIDX_AUDXPU, &msg);
    switch (msg.udwTaskID) {
        case TASKIDX_AUDAI:
        case TASKIDX_AUDSL:
            g_xpu.lastParam = msg.sdwParam2;
            if (msg.uwMsgID == AUD_MSG_XPU_TIMER) {
                AudXpuDriveHifi3Dsp();
            } else {
                XPU_LOGE("[%s]Unsupported Msg, MsgID[0x%x] ", "AudXpuProTimerMsg", static_cast<unsigned>(msg.uwMsgID));
            }
            break;
        default:
            XPU_LOGE("[%s]Unsupported msg. udwTaskID[%u] uwMsgID[%u].", "AudXpuMsgHandler", msg.udwTaskID,
                     static_cast<unsigned>(msg.uwMsgID));
            break;
    }
    return 0;
}

extern "C" int AudXpuTaskEntry(OsTaskInfo *self)
{
    (void)self;
    AudWaitForCtrlTskInitOk(kTaskName);
    const uint32_t ret = AudsDspInit();
    if (ret != 0u) {
        IAEDebugLog(3u, __FILE__, __LINE__, "Aud XPU Init Failed! ret[%x]", ret);
    }
    (void)OsPthreadSetName(kTaskName);
    XPU_LOGI("[%s]AudXpuTaskEntry Start OK!", kTaskName);
    (void)AudSetTaskCpuAffinity(AUDXPU_TASK_ID);
    AudsAnnounceTaskInit(TASKIDX_AUDXPU);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDXPU].store(1u);
    XPU_LOGI("[%s]Aud XPU SysNotifyTaskStartup OK!", kTaskName);
    XPU_LOGI("Aud XPU ENTER MSG HANDEL LOOP.");
    const int loop = OsMsgTaskRoutineByName(kTaskName);
    if (loop != 0) {
        XPU_LOGE("[%s]MsgTaskRoutineByName Failed !! ret = 0x%x", kTaskName, static_cast<unsigned>(loop));
    }
    AudsDspUnInit();
    return 0;
}

extern "C" uint32_t AudXpuRequest(AudXpuClient *client, uint32_t srcTask, uint32_t waitMs)
{
    if (client == nullptr) {
        return 1u;
    }
    AudDspRequest *req = &client->request;
    auto fail = [&](const char *why) {
        ClearOutput(req);
        client->timeouts++;
        g_timeouts.fetch_add(1u);
        AudsPeriodLog(&g_timeoutLog, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__,
                      "[%s]xpu request of task[%u] failed: %s, count[%u]", "AudXpuRequest", srcTask, why,
                      g_timeouts.load());
        return 1u;
    };
    if (client->semMade == 0u) {
        if (OsSemInit(&client->sem, 0, 0u) != 0) {
            return fail("no semaphore");
        }
        client->semMade = 1u;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return fail("no node");
    }
    RequestNode rn = {};
    {
        std::lock_guard<std::mutex> lock(g_inFlightMu);
        (void)CancelInFlight(client);
        rn.ticket = ++g_nextTicket;
        g_inFlight.push_back(InFlightRequest{rn.ticket, client});
    }
    std::memcpy(AcmQueNodePayload(node), &rn, sizeof(rn));
    if (AcmQuePost(mgr, node, Q_XPU_DSP_IN_DATA) != 0u) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        std::lock_guard<std::mutex> lock(g_inFlightMu);
        (void)CancelInFlight(client);
        return fail("queue full");
    }
    client->outstanding.store(1u);
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_XPU_TIMER;
    const uint32_t sent = AudsTransferMsg(srcTask, TASKIDX_AUDXPU, &m, 0u);
    if (sent != 0u) {
        XPU_LOGE("[%s]Post Timer Msg To XPU Failed! ret[0x%x]", "AudXpuRequest", sent);
    }
    if (OsSemWaitTimeOut(&client->sem, waitMs) != 0) {
        bool cancelled = false;
        {
            std::lock_guard<std::mutex> lock(g_inFlightMu);
            cancelled = CancelInFlight(client);
        }
        client->outstanding.store(0u);
        if (cancelled) {
            return fail("no answer in time");
        }
        // Answered between the end of the wait and the cancel: the post is there to take.
        (void)OsSemTryWait(&client->sem);
    }
    client->outstanding.store(0u);
    client->served++;
    return 0u;
}

extern "C" void AudXpuClientRelease(AudXpuClient *client)
{
    if (client == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_inFlightMu);
        (void)CancelInFlight(client);
    }
    if (client->semMade != 0u) {
        (void)OsSemDestroy(&client->sem);
        client->semMade = 0u;
    }
    client->outstanding.store(0u);
}

extern "C" uint32_t AudXpuGetLateAnswerCount(void)
{
    return g_lateAnswers.load();
}

extern "C" uint32_t AudXpuGetTimeoutCount(void)
{
    return g_timeouts.load();
}
