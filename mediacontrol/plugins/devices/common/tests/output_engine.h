// The video service's output side as the device tests script it on the stand-in "VCTL" task:
// output records, engine numbers equal to port numbers, an output parameter block, refused
// requests, and the output calls the stand-in recorded.
#ifndef DEVICES_TEST_OUTPUT_ENGINE_H
#define DEVICES_TEST_OUTPUT_ENGINE_H

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "input_engine.h"

namespace devices_test {

struct OutputEngine {
    std::vector<VyraVideoOutPortInfo> outputs;
    uint32_t extraCount = 0;
    std::set<uint32_t> refused;  // request ids answered with result 7
    Bytes param = Bytes(36, 0);
    std::mutex lock;
};

inline OutputEngine &Outputs()
{
    static OutputEngine *engine = new OutputEngine;
    return *engine;
}

inline void SetOutputs(std::vector<VyraVideoOutPortInfo> outputs, uint32_t extraCount = 0)
{
    std::lock_guard<std::mutex> guard(Outputs().lock);
    Outputs().outputs = std::move(outputs);
    Outputs().extraCount = extraCount;
}

inline void Refuse(uint32_t id, bool refuse = true)
{
    std::lock_guard<std::mutex> guard(Outputs().lock);
    if (refuse) {
        Outputs().refused.insert(id);
    } else {
        Outputs().refused.erase(id);
    }
}

struct Cap {
    uint32_t w, h, fps;
    bool progressive;
};

inline VyraVideoOutPortInfo Output(uint32_t port, uint32_t type, int32_t link, uint32_t w, uint32_t h,
                                   uint32_t fps = 60, const char *name = "", std::vector<Cap> caps = {},
                                   bool supportDisable = false)
{
    VyraVideoOutPortInfo r{};
    r.videoPort = port;
    r.portType = type;
    r.linkState = link;
    r.width = w;
    r.height = h;
    r.frameRate = fps;
    r.isProgressive = 1;
    r.isSupportDisable = supportDisable ? 1 : 0;
    std::strncpy(r.portName, name, sizeof r.portName - 1);
    r.capabilityNum = static_cast<uint32_t>(caps.size());
    for (size_t i = 0; i < caps.size() && i < VYRA_VIDEO_OUT_CAPABILITY_NUM; ++i) {
        r.capability[i].width = caps[i].w;
        r.capability[i].height = caps[i].h;
        r.capability[i].frameRate = caps[i].fps;
        r.capability[i].isProgressive = caps[i].progressive ? 1 : 0;
    }
    return r;
}

// Starts the client once and scripts the input side (ScriptInputEngine) and a fresh output side:
// no outputs, every request granted, the engine number of an output its port number.
inline void ScriptOutputEngine()
{
    ScriptInputEngine();
    OutputEngine &e = Outputs();
    {
        std::lock_guard<std::mutex> guard(e.lock);
        e.outputs.clear();
        e.extraCount = 0;
        e.refused.clear();
        e.param = Bytes(36, 0);
    }
    AnswerPortRecords(VYRA_VIDEO_MSG_GET_VO_COUNT, VYRA_VIDEO_MSG_GET_VO_PORT, e, &OutputEngine::outputs);
    Vctl::AnswerWith(VYRA_VIDEO_MSG_OPEN_VO_PORT, [](const Request &r) {
        std::lock_guard<std::mutex> guard(Outputs().lock);
        if (Outputs().refused.count(VYRA_VIDEO_MSG_OPEN_VO_PORT) != 0) {
            return Reply(VYRA_VIDEO_MSG_OPEN_VO_PORT, 7);
        }
        return Reply(VYRA_VIDEO_MSG_OPEN_VO_PORT, 0, Le().U32(P1(r)));
    });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_GET_VO_PARAM, [](const Request &) {
        std::lock_guard<std::mutex> guard(Outputs().lock);
        if (Outputs().refused.count(VYRA_VIDEO_MSG_GET_VO_PARAM) != 0) {
            return Reply(VYRA_VIDEO_MSG_GET_VO_PARAM, 7);
        }
        return Reply(VYRA_VIDEO_MSG_GET_VO_PARAM, 0, Outputs().param);
    });
    for (uint32_t id : {VYRA_VIDEO_MSG_SET_VO_PARAM, VYRA_VIDEO_MSG_SET_VO_SRC, VYRA_VIDEO_MSG_SET_SCREEN_OFFSET,
                        VYRA_VIDEO_MSG_VO_START, VYRA_VIDEO_MSG_VO_STOP, VYRA_VIDEO_MSG_VO_CLOSE,
                        VYRA_VIDEO_MSG_VO_WINDOW_DESTROY, VYRA_VIDEO_MSG_SET_SR_ENABLE, VYRA_VIDEO_MSG_VO_ENABLE,
                        VYRA_VIDEO_MSG_VO_DISABLE, VYRA_VIDEO_MSG_SET_DEFAULT_IMAGE,
                        VYRA_VIDEO_MSG_SET_VIRTUAL_VI_PARAM}) {
        Vctl::AnswerWith(id, [id](const Request &) {
            std::lock_guard<std::mutex> guard(Outputs().lock);
            return Reply(static_cast<uint16_t>(id), Outputs().refused.count(id) != 0 ? 7 : 0);
        });
    }
}

// The output calls made so far, in order, as "<name> <first header word>".
inline std::vector<std::string> OutputCalls()
{
    static const std::map<uint32_t, std::string> names = {
        {VYRA_VIDEO_MSG_OPEN_VO_PORT, "vo open"},   {VYRA_VIDEO_MSG_GET_VO_PARAM, "vo get"},
        {VYRA_VIDEO_MSG_SET_VO_PARAM, "vo set"},    {VYRA_VIDEO_MSG_VO_START, "vo start"},
        {VYRA_VIDEO_MSG_SET_VO_SRC, "vo src"},      {VYRA_VIDEO_MSG_VO_STOP, "vo stop"},
        {VYRA_VIDEO_MSG_VO_CLOSE, "vo close"},      {VYRA_VIDEO_MSG_SET_SCREEN_OFFSET, "vo offset"},
        {VYRA_VIDEO_MSG_VO_WINDOW_DESTROY, "vo window destroyed"},
        {VYRA_VIDEO_MSG_SET_VIO_CALLBACK, "callback"},
    };
    return NamedCalls(names);
}

// The body (after the 16-byte header) of the last request of id; empty when none.
inline Bytes LastBody(uint32_t id)
{
    Fence();
    std::vector<Request> all = Vctl::RequestsOf(id);
    if (all.empty()) {
        return {};
    }
    return Bytes(all.back().data.begin() + 16, all.back().data.end());
}

} // namespace devices_test

#endif
