// The stand-in media-control service of the client's tests: a task "MediaCtlSrvTask" on the
// real bus of this process ("sysctrl", as in the product) that records every request and answers
// by script, and a little-endian encoder for the bodies the tests expect, written from the
// request tables (it shares nothing with the library's code).
#ifndef MEDIA_CLIENT_SCRIPTED_SERVICE_H
#define MEDIA_CLIENT_SCRIPTED_SERVICE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "vyra_os_msg.h"

namespace mcc_test {

using Bytes = std::vector<uint8_t>;

// Appends little-endian fields.
class Le {
public:
    Le &U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Le &U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Le &U8(uint8_t v)
    {
        b_.push_back(v);
        return *this;
    }
    Le &Zero(size_t n)
    {
        b_.insert(b_.end(), n, 0u);
        return *this;
    }
    Le &Raw(const void *p, size_t n)
    {
        const auto *c = static_cast<const uint8_t *>(p);
        b_.insert(b_.end(), c, c + n);
        return *this;
    }
    Le &Text(const std::string &s)  // with its NUL
    {
        return Raw(s.c_str(), s.size() + 1u);
    }
    Bytes Get() const { return b_; }
    operator Bytes() const { return b_; }

private:
    Bytes b_;
};

struct Request {
    uint32_t msgType;
    uint32_t msgId;
    uint32_t params[2];
    std::string recvTask;
    Bytes body;
};

// The scripted service task; one per test process (see scripted_service.cpp).
class Service {
public:
    // Answers requests of id with reply (repeatable); without a script a request gets no answer.
    static void Answer(uint32_t id, const Bytes &reply);
    // Answers the next requests of id with replies in order, then with the last one.
    static void AnswerSequence(uint32_t id, const std::vector<Bytes> &replies);
    static void Silence(uint32_t id);
    static void Reset();
    static std::vector<Request> Requests();
    // Requests of id received so far.
    static std::vector<Request> RequestsOf(uint32_t id);
    // Waits for the n-th request of id (posted requests arrive on the service's thread).
    static bool WaitRequests(uint32_t id, size_t n, int ms = 5000);
    // While held, the service takes requests in but answers none (a synchronous caller waits).
    static void Hold(bool on);
    // Stops and starts the task (a stopped service makes every request a send failure).
    static void Stop();
    static void Start();
};

// Lines of the client's log tap.
bool HasLine(const std::string &part);
void ClearLines();
// Sends a message to the client task with crafted sender fields.
uint32_t SendToClient(uint32_t msgId, const Bytes &data, const char *senderProc, uint32_t uid);
// Live monitored blocks tagged with the client's sources.
size_t ClientAllocations();
// Time-outs given to the bus: the specified one when 0, else this many ms.
void SetBusTimeout(uint32_t ms);
// Every wait of the client's sleeper is recorded and returns at once while set.
void SetFastSleep(bool on);
std::vector<uint32_t> Sleeps();
// The client connected with callback (INITIALIZE answered 0).
int InitializeWith(int (*callback)(uint32_t, const char *));
Bytes Word(int32_t v);
// The JSON text of a body from byte head on (without its final NUL), parsed by an independent
// reader (a text that does not parse fails the test); an empty text reads as null.
Json::Value BodyJson(const Bytes &body, size_t head);
// The JSON text of a STREAM_SET_PARAM body (stream id, type, length, text with its NUL).
inline Json::Value ParamJson(const Bytes &body)
{
    return BodyJson(body, 12u);
}
// Threads of this process with that name.
size_t ThreadsNamed(const std::string &name);

// A test against the scripted service: a fresh script, no lines, the specified time-outs; the
// service runs again afterwards and its answers are not held.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Service::Reset();
        ClearLines();
        SetBusTimeout(0u);
    }
    void TearDown() override
    {
        Service::Reset();
        SetBusTimeout(0u);
        Service::Start();
    }
};

}  // namespace mcc_test

#endif
