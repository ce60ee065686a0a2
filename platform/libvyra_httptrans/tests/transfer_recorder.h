// What the transfer callbacks saw, for the tests. Recorders are never freed: a transfer thread
// may still be leaving its callback when the test that started it ends.
#ifndef TRANSFER_RECORDER_H
#define TRANSFER_RECORDER_H

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vyra_httptrans.h"
#include "vyra_test_wait.h"

namespace httptrans_test {

// One transfer's outcome, written by the callbacks and read by the test. The mutex guards the
// results; releaseInCallback is set in Make before the pointer is handed out, so OnDone reads it
// without the lock.
struct TransferRecorder {
    std::mutex mutex;
    int completions = 0;
    HttpHandle handle = 0;
    uint32_t result = 0;
    bool hadResponse = false;
    uint32_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int progressCalls = 0;
    uint64_t maxNow = 0;
    bool releaseInCallback = false;
    // Stays UINT32_MAX when the callback did not release the handle.
    uint32_t releaseResult = UINT32_MAX;

    static TransferRecorder *Make(bool releaseInCallback = false)
    {
        // The list is itself allocated and never deleted, so no destructor runs at exit and the
        // recorders stay reachable.
        static auto *all = new std::vector<TransferRecorder *>;
        static std::mutex allMutex;
        auto *r = new TransferRecorder;
        r->releaseInCallback = releaseInCallback;
        std::lock_guard<std::mutex> lock(allMutex);
        all->push_back(r);
        return r;
    }

    static void OnDone(HttpHandle handle, uint32_t result, const HttpRsp *rsp, void *user)
    {
        auto *r = static_cast<TransferRecorder *>(user);
        // Released before the lock is taken, so the mutex is not held across a library call.
        uint32_t released = r->releaseInCallback ? HTTPAPI_ReleaseHandle(handle) : UINT32_MAX;
        std::lock_guard<std::mutex> lock(r->mutex);
        ++r->completions;
        r->handle = handle;
        r->result = result;
        r->hadResponse = rsp != nullptr;
        r->releaseResult = released;
        if (rsp != nullptr) {
            r->status = rsp->status;
            for (const HttpRspHeader *h = rsp->headers; h != nullptr; h = h->next) {
                r->headers.emplace_back(h->name, h->value);
            }
            r->body.assign(rsp->body != nullptr ? rsp->body : "", rsp->body_len);
        }
    }

    static void OnProgress(HttpHandle, uint64_t, uint64_t now, void *user)
    {
        auto *r = static_cast<TransferRecorder *>(user);
        std::lock_guard<std::mutex> lock(r->mutex);
        ++r->progressCalls;
        r->maxNow = now > r->maxNow ? now : r->maxNow;
    }

    // OnDone fills the record under the same lock, so once the count is seen the results are there
    // too. The count is not reset: a second transfer on one recorder would look done at once.
    bool WaitDone()
    {
        return vyra::test::WaitFor([this] {
            std::lock_guard<std::mutex> lock(mutex);
            return completions > 0;
        }, 20000);
    }

    std::string Header(const std::string &name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &h : headers) {
            if (h.first == name) {
                return h.second;
            }
        }
        return "<none>";
    }
};

}  // namespace httptrans_test

#endif  // TRANSFER_RECORDER_H
