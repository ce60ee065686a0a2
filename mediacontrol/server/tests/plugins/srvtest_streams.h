// What the server tests share with their stream plug-in: the script the plug-in's streams
// follow and the record of what the server called on them. The plug-in registers a media
// object of type kSrvTestScriptType whose Interfaces() is the script.
#ifndef SRVTEST_STREAMS_H
#define SRVTEST_STREAMS_H

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_stream.h"

constexpr uint32_t kSrvTestScriptType = 0x7E00000;
// The stream types of the plug-in's groups.
constexpr uint32_t kSrvTestStreamTypes[] = {0x4010000, 0x4020000, 0x4070000, 0x41a0000, 0x40d0000, 0x40e0000};
// Its device and codec media.
constexpr uint32_t kSrvTestDeviceType = 0x1170000;
constexpr uint32_t kSrvTestCodecType = 0x2040000;
// The channel a stream made from a source ends with, when the script asks for it.
constexpr uint32_t kSrvTestChannelType = 0x3000000;

// The arguments of a raised observer operation.
struct SrvTestRaise {
    uint32_t a = 0;
    uint32_t b = 0;
    bool flag = false;
    std::vector<StreamFlowInfo> flows;
    StreamRect area{0, 0, 0, 0};
};

struct SrvTestCall {
    std::string what;  // "start <id>", "stop <id>", "suspend <id>", "release <id>"
    std::thread::id thread;
};

struct SrvTestStreamScript {
    std::mutex lock;
    std::vector<SrvTestCall> calls;
    // What Start and UpdateSource of the plug-in's streams return.
    int startResult = 0;
    int updateSourceResult = 0;
    // What the plug-in's UVC output answers when asked whether this is the master processor.
    bool uvcMaster = true;
    // What the device operations of the plug-in (screen input, capture, application) answer.
    int deviceResult = 0;
    // The screen-input source holds no capture.
    bool noCapture = false;
    // What SetParameters of the streams answers, and the text GetParameters gives ("": none).
    int paramsResult = 0;
    int previewResult = 0;
    // Streams made from a source end with a channel (its plug-in must be loaded).
    bool chainChannel = false;
    std::string ownParams;
    // The form and argument each stream was created with, by stream id ("plain", "source 0x..").
    std::vector<std::pair<uint32_t, std::string>> created;
    // Calls observer slot `slot` of the stream's observers, as the stream's own code does.
    void (*raise)(uint32_t streamId, int slot, const SrvTestRaise &args) = nullptr;
    // Called by Start on the server task after the call is recorded and before the stream
    // starts its controls (null: nothing), so a test can hold a request inside its stream.
    void (*startHold)() = nullptr;

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        for (const SrvTestCall &call : calls) {
            out.push_back(call.what);
        }
        return out;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.clear();
        created.clear();
        startResult = 0;
        updateSourceResult = 0;
        uvcMaster = true;
        deviceResult = 0;
        noCapture = false;
        paramsResult = 0;
        previewResult = 0;
        chainChannel = false;
        ownParams.clear();
        startHold = nullptr;
    }
};

#endif
