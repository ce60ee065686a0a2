// Test tasks around the control task: "AUDIOCTRL" served by the service's own handler or by a
// recorder, and senders that claim any audio task index.
#ifndef AUDIO_SERVICE_TEST_TASKS_H
#define AUDIO_SERVICE_TEST_TASKS_H

#include <cstring>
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

}  // namespace audsvc

#endif
