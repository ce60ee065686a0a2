// A recording engine for the device manager: its four callbacks record every configuration item
// and message (a buffer's bytes copied, the buffer returned as the engine would), count the
// buffers outstanding, and can be told to refuse sends or buffers.
#ifndef VDM_TEST_ENGINE_H
#define VDM_TEST_ENGINE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vyra_video_vdm_interface.h"

struct RecordedMsg {
    uint32_t mode;
    uint16_t id;
    uint16_t port;
    uint32_t param1;   // the value in value mode
    uint32_t param2;
    std::vector<uint8_t> bytes;  // the buffer's bytes in buffer mode
};

struct RecordedEvent {
    std::string item;  // "key=value" of a configuration item, empty for a message
    int msgIndex;      // index in msgs for a message, -1 for an item
};

class TestEngine {
public:
    static TestEngine &Get();
    void Reset();
    int Init();  // VideoDeviceInit with the four callbacks

    std::vector<RecordedMsg> Msgs();
    std::vector<std::string> Items();
    std::vector<RecordedEvent> Events();
    std::vector<std::string> Lines();
    int64_t Outstanding() const { return outstanding_.load(); }

    std::atomic<bool> failSend{false};
    std::atomic<bool> failMalloc{false};
    std::atomic<bool> failItems{false};
    std::atomic<bool> closed{false};       // set by a test while the interface is deinitialised
    std::atomic<int> callsWhileClosed{0};
    std::atomic<bool> record{true};

    static int Om(const char *key, int value);
    static int Msg(VdmMsgInfo *msg);
    static void *Malloc(unsigned size);
    static void Free(void *buffer, unsigned size);
    static void Tap(uint32_t level, const char *text);

private:
    std::mutex lock_;
    std::vector<RecordedMsg> msgs_;
    std::vector<RecordedEvent> events_;
    std::vector<std::string> lines_;
    std::atomic<int64_t> outstanding_{0};
};

#endif
