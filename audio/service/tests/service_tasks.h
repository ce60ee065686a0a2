// Test tasks around the control task: "AUDIOCTRL" served by the service's own handler or by a
// recorder, and senders that claim any audio task index.
#ifndef AUDIO_SERVICE_TEST_TASKS_H
#define AUDIO_SERVICE_TEST_TASKS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <mutex>
#include <vector>

#include "audio_service_internal.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

namespace audsvc {

// What a recording task received, parsed.
struct Inbox {
    std::mutex mu;
    std::vector<AudSerMsg> msgs;
    std::vector<uint32_t> dataLens;
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu);
        msgs.clear();
        dataLens.clear();
    }
    size_t Count(uint16_t id)
    {
        std::lock_guard<std::mutex> lock(mu);
        size_t n = 0;
        for (const AudSerMsg &m : msgs) {
            n += m.uwMsgID == id ? 1u : 0u;
        }
        return n;
    }
};

inline Inbox &CtrlInbox()
{
    static Inbox *i = new Inbox;
    return *i;
}

inline int RecordCtrl(TagMsgBlock *h)
{
    AudSerMsg m;
    AudSerParseOsMsg(h, &m);
    std::lock_guard<std::mutex> lock(CtrlInbox().mu);
    CtrlInbox().msgs.push_back(m);
    CtrlInbox().dataLens.push_back(h->dataLen);
    return 0;
}

inline AudSerMsg Msg(uint16_t id, uint16_t sub = 0, intptr_t p1 = 0, int32_t p2 = 0)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.uwMsgID = id;
    m.uwSubMsgID = sub;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return m;
}

// Posts msg to "AUDIOCTRL" of this process as if sent by audio task srcTask.
inline uint32_t PostToCtrl(uint32_t srcTask, AudSerMsg msg, uint32_t dataFlag = 0)
{
    char own[OS_MSG_NAME_LEN] = {0};
    (void)OsMsgGetProcName(own, sizeof(own));
    return AudsSendMsgToCpu(0, srcTask, TASKIDX_AUDIOCTRL, own, &msg, dataFlag);
}


// A synchronous request as the audio client library sends it (sender API, wait shortened).
struct Reply {
    uint32_t ret = 99;
    std::vector<uint8_t> data;
    uint32_t Word() const
    {
        uint32_t v = 0xFFFFFFFFu;
        if (data.size() >= 4) {
            memcpy(&v, data.data(), 4);
        }
        return v;
    }
};

inline Reply Ask(AudSerMsg m, uint32_t timeoutMs = 10000, const void *block = nullptr, uint32_t len = 0)
{
    Reply a;
    std::thread t([&] {
        (void)OsMsgRegTask("API", 16, nullptr);
        AudSerSetSyncTimeout(timeoutMs);
        char own[OS_MSG_NAME_LEN] = {0};
        (void)OsMsgGetProcName(own, sizeof(own));
        m.udwTaskID = TASKIDX_API;
        uint32_t flag = 0;
        if (block != nullptr) {
            m.sdwParam1 = reinterpret_cast<intptr_t>(block);
            m.sdwParam2 = static_cast<int32_t>(len);
            flag = 1;
        }
        TagMsgBlock *reply = nullptr;
        a.ret = AudSerTransferSynMsg(own, TASKIDX_AUDIOCTRL, &m, &reply, flag);
        if (a.ret == 0u && reply != nullptr) {
            const auto *p = static_cast<const uint8_t *>(reply->data);
            a.data.assign(p, p + (p != nullptr ? reply->dataLen : 0u));
            (void)OsMsgSynRespFree(reply);
        }
        AudSerSetSyncTimeout(0);
        (void)OsMsgUnregTask(nullptr, 0, "API");
    });
    t.join();
    return a;
}


// Waits until the control task handled everything posted before: a tick is posted last and its
// count observed.
inline void DrainCtrl()
{
    const uint64_t before = AudSvcTickCount();
    ASSERT_EQ(PostToCtrl(TASKIDX_AUDTIMER, Msg(999)), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return AudSvcTickCount() > before; }));
}

}  // namespace audsvc

#endif
