// The bus as the engine's message tests use it: the process is "AUDIO_MAIN" on the bus, the
// engine's sender rule is on, and test tasks under audio task names record what they receive.
#ifndef ENGINE_BUS_H
#define ENGINE_BUS_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_ser_comm.h"
#include "vyra_os_msg.h"

namespace audtest {

// What a recording task saw of one message.
struct Received {
    uint32_t parse;         // what the checked parse answered
    AudSerMsg msg;          // the parsed message
    std::vector<uint8_t> data; // a copy of the data block the handler was handed
    uintptr_t dataAddr;     // where the handler found it
    uint32_t recvCpu;
};

// A bus task under name whose handler parses every message with the engine's checked parse and
// keeps it. The loop runs from Start() (a task that is registered but not started fills its
// ring: its sends fail once the ring is full).
class RecordingTask {
public:
    RecordingTask(const char *name, uint32_t depth);
    ~RecordingTask();
    RecordingTask(const RecordingTask &) = delete;
    RecordingTask &operator=(const RecordingTask &) = delete;

    uint32_t RegResult() const { return reg_; }
    void Start();
    void Stop();
    // Waits until n messages arrived (false after 10 s); then the messages so far.
    bool WaitCount(size_t n);
    std::vector<Received> Take();

    // Synchronous requests: the handler answers with this text, after letting change() edit the
    // copy of the request it answers with.
    void AnswerWith(std::string text, void (*change)(TagMsgBlock *) = nullptr);

private:
    static int Handler(TagMsgBlock *msg);
    int Handle(TagMsgBlock *msg);

    std::string name_;
    uint32_t reg_;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Received> got_;
    std::string answer_;
    void (*change_)(TagMsgBlock *) = nullptr;
};

}  // namespace audtest

#endif
