// A stand-in control task AUDCTRL on the real bus: it keeps every message it gets (with a copy of
// its data) and hands those of the listed ids on to one task, as the control task forwards by id.
#ifndef DBG_FORWARDING_CTRL_H
#define DBG_FORWARDING_CTRL_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "vyra_os_msg.h"

namespace audtest {

struct CtrlSeen {
    AudSerMsg msg;
    std::vector<uint8_t> data;
};

class ForwardingCtrl {
public:
    ForwardingCtrl(uint32_t dstTask, std::vector<uint16_t> ids) : dst_(dstTask), ids_(std::move(ids))
    {
        Self() = this;
        reg_ = OsMsgRegTask("AUDCTRL", 1024, Handler);
        thread_ = std::thread([] { (void)OsMsgTaskRoutineByName("AUDCTRL"); });
    }
    ~ForwardingCtrl()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDCTRL");
        thread_.join();
        Self() = nullptr;
    }
    ForwardingCtrl(const ForwardingCtrl &) = delete;
    ForwardingCtrl &operator=(const ForwardingCtrl &) = delete;

    uint32_t RegResult() const { return reg_; }
    // Waits (up to 10 s) until n messages were kept.
    bool WaitCount(size_t n)
    {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= n; });
    }
    std::vector<CtrlSeen> Take()
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<CtrlSeen> out;
        out.swap(seen_);
        return out;
    }

private:
    static ForwardingCtrl *&Self()
    {
        static ForwardingCtrl *self = nullptr;
        return self;
    }
    static int Handler(TagMsgBlock *osMsg)
    {
        ForwardingCtrl *me = Self();
        CtrlSeen s = {};
        if (me == nullptr || AudSerParseOsMsgBlockSafety(osMsg, &s.msg) != 0u) {
            return 0;
        }
        const bool data = osMsg->data != nullptr && osMsg->dataLen != 0u;
        if (data) {
            const auto *p = static_cast<const uint8_t *>(osMsg->data);
            s.data.assign(p, p + osMsg->dataLen);
        }
        if (std::find(me->ids_.begin(), me->ids_.end(), s.msg.uwMsgID) != me->ids_.end()) {
            AudSerMsg f = s.msg;
            f.udwTaskID = TASKIDX_AUDCTRL;
            (void)AudsTransferMsg(TASKIDX_AUDCTRL, me->dst_, &f, data ? 1u : 0u);
        }
        std::lock_guard<std::mutex> lock(me->mu_);
        me->seen_.push_back(std::move(s));
        me->cv_.notify_all();
        return 0;
    }

    uint32_t dst_;
    std::vector<uint16_t> ids_;
    uint32_t reg_ = ~0u;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<CtrlSeen> seen_;
};

}  // namespace audtest

#endif  // DBG_FORWARDING_CTRL_H
