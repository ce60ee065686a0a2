// The video service's input side as the device tests script it on the stand-in "VCTL" task:
// input records, refused opens, an input parameter block, engine numbers equal to port
// numbers, and helpers that read the requests the stand-in recorded.
#ifndef DEVICES_TEST_INPUT_ENGINE_H
#define DEVICES_TEST_INPUT_ENGINE_H

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scripted_vctl.h"
#include "video_client_once.h"
#include "vyra_video_interface.h"
#include "vyra_video_msg.h"

namespace devices_test {

using vctl_test::Bytes;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Request;
using vctl_test::Vctl;

inline uint32_t U32At(const Bytes &b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Header words of a recorded request.
inline uint32_t P1(const Request &r) { return U32At(r.data, 8); }
inline uint32_t P2(const Request &r) { return U32At(r.data, 12); }
inline uint32_t Sub(const Request &r) { return r.data[6] | (r.data[7] << 8); }

struct InputEngine {
    std::vector<VyraVideoInPortInfo> inputs;
    uint32_t extraCount = 0;  // added to the count the engine reports
    std::set<uint32_t> refusedOpens;
    Bytes param = Bytes(40, 0);
    std::mutex lock;
};

inline InputEngine &Engine()
{
    static InputEngine *engine = new InputEngine;
    return *engine;
}

inline void SetInputs(std::vector<VyraVideoInPortInfo> inputs, uint32_t extraCount = 0)
{
    std::lock_guard<std::mutex> guard(Engine().lock);
    Engine().inputs = std::move(inputs);
    Engine().extraCount = extraCount;
}

inline VyraVideoInPortInfo Input(uint32_t port, uint32_t type, int32_t status, uint32_t w, uint32_t h,
                                 uint32_t fr = 30, const char *name = "")
{
    VyraVideoInPortInfo r{};
    r.videoPort = port;
    r.portType = type;
    r.portStatus = status;
    r.width = w;
    r.height = h;
    r.frameRate = fr;
    std::strncpy(r.portName, name, sizeof r.portName - 1);
    return r;
}

// Answers the count and the port-list requests of one side of the engine from its records,
// each under the side's lock: the count adds the side's extra count, the list copies as many
// records as asked for and leaves the rest zero.
template <typename Side, typename Record>
inline void AnswerPortRecords(uint16_t countId, uint16_t portId, Side &side, std::vector<Record> Side::*records)
{
    Vctl::AnswerWith(countId, [countId, &side, records](const Request &) {
        std::lock_guard<std::mutex> guard(side.lock);
        uint32_t count = static_cast<uint32_t>((side.*records).size()) + side.extraCount;
        return Reply(countId, 0, Le().U32(count));
    });
    Vctl::AnswerWith(portId, [portId, &side, records](const Request &r) {
        std::lock_guard<std::mutex> guard(side.lock);
        const std::vector<Record> &list = side.*records;
        Bytes body(P1(r) * sizeof(Record), 0);
        for (size_t i = 0; i < list.size() && i < P1(r); ++i) {
            std::memcpy(&body[i * sizeof(Record)], &list[i], sizeof(Record));
        }
        return Reply(portId, 0, body);
    });
}

// Starts the client once and scripts a fresh input side: no inputs, every open granted.
inline void ScriptInputEngine()
{
    Vctl::Reset();
    StartVideoClientOnce();
    InputEngine &e = Engine();
    {
        std::lock_guard<std::mutex> guard(e.lock);
        e.inputs.clear();
        e.extraCount = 0;
        e.refusedOpens.clear();
        e.param = Bytes(40, 0);
    }
    AnswerPortRecords(VYRA_VIDEO_MSG_GET_VI_COUNT, VYRA_VIDEO_MSG_GET_VI_PORT, e, &InputEngine::inputs);
    // The engine number of an input is its port number.
    Vctl::AnswerWith(VYRA_VIDEO_MSG_OPEN_VI_PORT, [](const Request &r) {
        std::lock_guard<std::mutex> guard(Engine().lock);
        if (Engine().refusedOpens.count(P1(r)) != 0) {
            return Reply(VYRA_VIDEO_MSG_OPEN_VI_PORT, 7);
        }
        return Reply(VYRA_VIDEO_MSG_OPEN_VI_PORT, 0, Le().U32(P1(r)));
    });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_GET_VI_PARAM, [](const Request &) {
        std::lock_guard<std::mutex> guard(Engine().lock);
        return Reply(VYRA_VIDEO_MSG_GET_VI_PARAM, 0, Engine().param);
    });
    // Requests answered with their result code alone.
    for (uint32_t id : {VYRA_VIDEO_MSG_CLOSE_VI_PORT, VYRA_VIDEO_MSG_SET_VI_PARAM, VYRA_VIDEO_MSG_VI_START,
                        VYRA_VIDEO_MSG_VI_STOP, VYRA_VIDEO_MSG_GET_SNAPSHOT, VYRA_VIDEO_MSG_SET_ANNOTATION_STATUS,
                        VYRA_VIDEO_MSG_DESTROY_OVERLAY_PARAM, VYRA_VIDEO_MSG_ENABLE_OVERLAY_PARAM,
                        VYRA_VIDEO_MSG_DESTROY_QUEUE, VYRA_VIDEO_MSG_SET_VIO_CALLBACK}) {
        Vctl::Answer(id, Reply(static_cast<uint16_t>(id), 0));
    }
    // No video outputs: an output device registers nothing without waiting for an answer.
    Vctl::Answer(VYRA_VIDEO_MSG_GET_VO_COUNT, Reply(VYRA_VIDEO_MSG_GET_VO_COUNT, 0, Le().U32(0)));
    Vctl::Answer(VYRA_VIDEO_MSG_GET_VI_QUE_HANDLE, Reply(VYRA_VIDEO_MSG_GET_VI_QUE_HANDLE, 0, Le().U32(0x3301)));
    Vctl::Answer(VYRA_VIDEO_MSG_CREATE_OVERLAY_CHANNEL_PARAM,
                 Reply(VYRA_VIDEO_MSG_CREATE_OVERLAY_CHANNEL_PARAM, 0, Le().U32(0x21)));
    Vctl::Answer(VYRA_VIDEO_MSG_GET_OVERLAY_QUE_HANDLE, Reply(VYRA_VIDEO_MSG_GET_OVERLAY_QUE_HANDLE, 0, Le().U32(0x4401)));
}

// Every request sent before this returns has reached the stand-in: the bus keeps their order.
inline void Fence()
{
    uint32_t count = 0;
    ASSERT_EQ(VyraVideoGetViCount(&count), 0);
}

// The recorded requests named in names, in order, as "<name> <first header word>".
inline std::vector<std::string> NamedCalls(const std::map<uint32_t, std::string> &names)
{
    Fence();
    std::vector<std::string> out;
    for (const Request &r : Vctl::Requests()) {
        auto name = names.find(r.msgId);
        if (name != names.end()) {
            out.push_back(name->second + " " + std::to_string(P1(r)));
        }
    }
    return out;
}

// The input calls made so far, in order, as "<name> <first header word>".
inline std::vector<std::string> EngineCalls()
{
    static const std::map<uint32_t, std::string> names = {
        {VYRA_VIDEO_MSG_OPEN_VI_PORT, "open"},    {VYRA_VIDEO_MSG_GET_VI_QUE_HANDLE, "queue"},
        {VYRA_VIDEO_MSG_CLOSE_VI_PORT, "close"},  {VYRA_VIDEO_MSG_SET_VI_PARAM, "set"},
        {VYRA_VIDEO_MSG_GET_VI_PARAM, "get"},     {VYRA_VIDEO_MSG_VI_START, "start"},
        {VYRA_VIDEO_MSG_VI_STOP, "stop"},         {VYRA_VIDEO_MSG_DESTROY_OVERLAY_PARAM, "destroy overlay"},
        {VYRA_VIDEO_MSG_ENABLE_OVERLAY_PARAM, "enable overlay"},
    };
    return NamedCalls(names);
}

} // namespace devices_test

#endif
