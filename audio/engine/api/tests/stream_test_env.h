// What the stream tests share: stand-ins on the real bus for the engine manager (its stream
// handler is the engine's own IAEStreamMsgPro, its conference channel messages go to the
// engine's own conference module; every message but the stream requests is kept) and for the
// switch (its stop-send handler is the engine's AudSwhStopSendStream), and a table of peer
// functions that records what the stream paths hand the output and automixer.
#ifndef STREAM_TEST_ENV_H
#define STREAM_TEST_ENV_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "iae_stream_impl.h"

namespace audtest {

struct Seen {
    uint16_t id;
    uint16_t sub;
    uint32_t task;
    int64_t param1;
    int32_t param2;
    std::vector<uint8_t> data;
};

// A bus task under name. Synchronous AUD_MSG_IAE_STREAM requests go to IAEStreamMsgPro, the
// conference channel messages (1802..1999) to AudmCtrlProConfChannelMsg, the stop-send request
// to AudSwhStopSendStream (answered); everything but the stream requests is kept.
class StandIn {
public:
    StandIn(const char *name, uint32_t taskIdx);
    ~StandIn();
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;
    // Waits until n messages were kept (false after 10 s); then takes them.
    bool WaitCount(size_t n);
    std::vector<Seen> Take();
    // Returns once every message queued to this task before the call was handled.
    bool Flush();

private:
    static int Handler(TagMsgBlock *msg);
    int Handle(TagMsgBlock *msg);
    std::string name_;
    uint32_t taskIdx_;
    uint32_t flushes_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
};

// A bus task of the audio service ("AUDLAYER") that runs one call on its own thread and waits
// for it: the engine's synchronous requests are made from bus tasks.
class ServiceTask {
public:
    ServiceTask();
    ~ServiceTask();
    ServiceTask(const ServiceTask &) = delete;
    ServiceTask &operator=(const ServiceTask &) = delete;
    void Run(const std::function<void()> &call);
    IAEStream *Open(const IAEStreamAttr &attr);
    void Close(IAEStream *stream);

private:
    static int Handler(TagMsgBlock *msg);
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    const std::function<void()> *call_ = nullptr;
    bool done_ = false;
};

// The peer table the stream tests install: what it was handed, and scripted answers.
struct PeerLog {
    std::mutex mu;
    struct Call {
        std::string what;
        uint32_t a, b, c;
    };
    std::vector<Call> calls;
    int32_t headType = 0;     // of every decoder site
    void Reset();
    std::vector<Call> Calls(const std::string &what);
};
PeerLog &Peers();
// Installs the recording table (the output fill and automixer entries as the test sets them).
void InstallPeers(IAEStreamPeers extra = {});

// True when some captured engine log line contains text.
bool EngineLogHas(const std::string &text);

}  // namespace audtest

#endif
