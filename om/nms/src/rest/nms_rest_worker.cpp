// The REST task's transfer worker: a request that talks to a server (an upload, a download, an
// upgrade or certificate query) can take as long as its time-outs allow, and the task must
// meanwhile answer its other requests, which their senders wait for a few seconds at most. Such a
// request is copied, header and data, and handled here, one at a time in the order they came;
// the task goes back to its queue at once.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "nms_internal.h"

namespace {

// Requests waiting beyond the one in hand; past that a request is refused (answered empty).
constexpr size_t kQueuedMax = 32u;

struct Job {
    TagMsgBlock msg{};
    std::unique_ptr<uint8_t[]> data;
    NmsTransferHandler handler = nullptr;
};

class Worker {
public:
    ~Worker()
    {
        std::deque<std::unique_ptr<Job>> left;
        {
            std::lock_guard<std::mutex> hold(mu_);
            stop_ = true;
            left.swap(jobs_);
        }
        cv_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        for (auto &job : left) {
            Refuse(job->msg);
        }
    }

    bool Queue(std::unique_ptr<Job> job)
    {
        std::lock_guard<std::mutex> hold(mu_);
        if (stop_ || jobs_.size() >= kQueuedMax) {
            return false;
        }
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { Run(); });
        }
        jobs_.push_back(std::move(job));
        cv_.notify_one();
        return true;
    }

    static void Refuse(TagMsgBlock &msg)
    {
        if (msg.msgType == OS_MSG_TYPE_SYN) {
            (void)OsMsgSynSendResp(&msg, nullptr, 0u);
        }
    }

private:
    void Run()
    {
        for (;;) {
            std::unique_ptr<Job> job;
            {
                std::unique_lock<std::mutex> hold(mu_);
                cv_.wait(hold, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            const uint32_t ret = job->handler(&job->msg);
            NMS_LOG(NMS_LOG_INFO, "msg proc:%u, ret:%u", job->msg.msgId, ret);
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::unique_ptr<Job>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

Worker &TheWorker()
{
    static Worker worker;
    return worker;
}

}  // namespace

bool NmsRestQueueTransfer(const TagMsgBlock *msg, NmsTransferHandler handler)
{
    std::unique_ptr<Job> job(new (std::nothrow) Job);
    if (job == nullptr) {
        return false;
    }
    job->msg = *msg;
    job->handler = handler;
    job->msg.data = nullptr;
    if (msg->data != nullptr && msg->dataLen != 0u) {
        job->data.reset(new (std::nothrow) uint8_t[msg->dataLen]);
        if (job->data == nullptr) {
            return false;
        }
        std::memcpy(job->data.get(), msg->data, msg->dataLen);
        job->msg.data = job->data.get();
    }
    if (!TheWorker().Queue(std::move(job))) {
        NMS_LOG(NMS_LOG_ERROR, "transfer queue full, msg %u refused", msg->msgId);
        return false;
    }
    return true;
}
