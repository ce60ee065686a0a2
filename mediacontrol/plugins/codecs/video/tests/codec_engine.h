// The video service's encoder side as the codec tests script it on the stand-in "VCTL" task,
// beside the input side of the device tests: engine encoder numbers handed out from 96,
// requests answered with their result code, refusals per request id, and readers of the
// recorded requests.
#ifndef CODECS_VIDEO_TEST_CODEC_ENGINE_H
#define CODECS_VIDEO_TEST_CODEC_ENGINE_H

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "input_engine.h"
#include "vyra_video_msg.h"

namespace codec_test {

using devices_test::P1;
using devices_test::P2;
using devices_test::U32At;
using vctl_test::Bytes;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Request;
using vctl_test::Vctl;

struct CodecEngine {
    std::mutex lock;
    std::set<uint32_t> refused;  // request ids answered with 7
    uint32_t nextEncoder = 96;
    Bytes encParam = Bytes(72, 0);
    Bytes status = Bytes(28, 0);
    Bytes statistics = Bytes(128, 0);
    Bytes capability = Bytes(732, 0);
};

inline CodecEngine &Engine()
{
    static CodecEngine *engine = new CodecEngine;
    return *engine;
}

inline void Refuse(uint32_t id, bool refused = true)
{
    std::lock_guard<std::mutex> guard(Engine().lock);
    if (refused) {
        Engine().refused.insert(id);
    } else {
        Engine().refused.erase(id);
    }
}

inline bool Refused(uint32_t id)
{
    std::lock_guard<std::mutex> guard(Engine().lock);
    return Engine().refused.count(id) != 0;
}

// A reply with the result 7 when the id is refused, else 0 and record.
inline Bytes Answer(uint32_t id, const Bytes &record = {})
{
    return Refused(id) ? Reply(static_cast<uint16_t>(id), 7) : Reply(static_cast<uint16_t>(id), 0, record);
}

// The input side of the device tests, then the encoder side.
inline void ScriptCodecEngine()
{
    devices_test::ScriptInputEngine();
    {
        std::lock_guard<std::mutex> guard(Engine().lock);
        Engine().refused.clear();
        Engine().nextEncoder = 96;
        Engine().encParam = Bytes(72, 0);
        Engine().status = Bytes(28, 0);
        Engine().statistics = Bytes(128, 0);
        Engine().capability = Bytes(732, 0);
    }
    Vctl::AnswerWith(VYRA_VIDEO_MSG_ENC_CREATE, [](const Request &) {
        if (Refused(VYRA_VIDEO_MSG_ENC_CREATE)) {
            return Answer(VYRA_VIDEO_MSG_ENC_CREATE);
        }
        std::lock_guard<std::mutex> guard(Engine().lock);
        return Reply(VYRA_VIDEO_MSG_ENC_CREATE, 0, Le().U32(Engine().nextEncoder++));
    });
    for (uint32_t id : {VYRA_VIDEO_MSG_ENC_DELETE, VYRA_VIDEO_MSG_SET_ENC_PARAM, VYRA_VIDEO_MSG_SET_ENC_PARAM_EX,
                        VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, VYRA_VIDEO_MSG_ENC_START, VYRA_VIDEO_MSG_ENC_STOP,
                        VYRA_VIDEO_MSG_SET_ENC_FEC_PARAM, VYRA_VIDEO_MSG_ENC_FORCE_KEYFRAME,
                        VYRA_VIDEO_MSG_ENC_MODIFY_FRAME_RATE, VYRA_VIDEO_MSG_SET_VI_CONNECT,
                        VYRA_VIDEO_MSG_SET_VI_DISCONNECT, VYRA_VIDEO_MSG_VI_MODIFY_INPUT, VYRA_VIDEO_MSG_ADD_WINDOW,
                        VYRA_VIDEO_MSG_DELETE_WINDOW, VYRA_VIDEO_MSG_CLOSE_VI_PORT, VYRA_VIDEO_MSG_VI_START,
                        VYRA_VIDEO_MSG_VI_STOP}) {
        Vctl::AnswerWith(id, [id](const Request &) { return Answer(id); });
    }
    Vctl::AnswerWith(VYRA_VIDEO_MSG_GET_ENC_PARAM, [](const Request &) {
        std::lock_guard<std::mutex> guard(Engine().lock);
        return Reply(VYRA_VIDEO_MSG_GET_ENC_PARAM, 0, Engine().encParam);
    });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_ENCODER_GET_STATUS, [](const Request &) {
        std::lock_guard<std::mutex> guard(Engine().lock);
        return Reply(VYRA_VIDEO_MSG_ENCODER_GET_STATUS, 0, Engine().status);
    });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS, [](const Request &) {
        if (Refused(VYRA_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS)) {
            return Answer(VYRA_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS);
        }
        std::lock_guard<std::mutex> guard(Engine().lock);
        return Reply(VYRA_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS, 0, Engine().statistics);
    });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_GET_ENCODE_CAPABILITY, [](const Request &) {
        if (Refused(VYRA_VIDEO_MSG_GET_ENCODE_CAPABILITY)) {
            return Answer(VYRA_VIDEO_MSG_GET_ENCODE_CAPABILITY);
        }
        std::lock_guard<std::mutex> guard(Engine().lock);
        return Reply(VYRA_VIDEO_MSG_GET_ENCODE_CAPABILITY, 0, Engine().capability);
    });
    // Every slot's status words: width = engine number × 10, bit rate = engine number.
    Vctl::AnswerWith(VYRA_VIDEO_MSG_ENCODER_GET_ALL_STATUS, [](const Request &r) {
        Bytes body(r.data.begin() + 16, r.data.end());
        for (size_t at = 0; at + 32 <= body.size(); at += 32) {
            uint32_t engine = U32At(body, at);
            Bytes words = Le().U32(0).U32(engine * 10).U32(720).U32(30).U32(engine).U32(1).U32(100);
            std::memcpy(&body[at + 4], words.data(), 28);
        }
        return Reply(VYRA_VIDEO_MSG_ENCODER_GET_ALL_STATUS, 0, body);
    });
}

// The body of a recorded request (after the 16-byte header).
inline Bytes Body(const Request &r)
{
    return Bytes(r.data.begin() + 16, r.data.end());
}

// Request id and first header word of every request of the listed ids, in order.
inline std::vector<std::string> Calls(const std::map<uint32_t, std::string> &names)
{
    devices_test::Fence();
    std::vector<std::string> out;
    for (const Request &r : Vctl::Requests()) {
        auto name = names.find(r.msgId);
        if (name == names.end()) {
            continue;
        }
        // The frame-rate change carries its stream in the sub id, a queue release its queue in
        // the second word.
        uint32_t word = r.msgId == VYRA_VIDEO_MSG_ENC_MODIFY_FRAME_RATE ? devices_test::Sub(r)
                        : r.msgId == VYRA_VIDEO_MSG_DESTROY_QUEUE       ? P2(r)
                                                                        : P1(r);
        std::string call = name->second + " " + std::to_string(word);
        if (r.msgId == VYRA_VIDEO_MSG_SET_VI_CONNECT || r.msgId == VYRA_VIDEO_MSG_SET_VI_DISCONNECT ||
            r.msgId == VYRA_VIDEO_MSG_VI_MODIFY_INPUT || r.msgId == VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE) {
            call += " " + std::to_string(P2(r));
        }
        out.push_back(call);
    }
    return out;
}

inline const std::map<uint32_t, std::string> &EncoderNames()
{
    static const std::map<uint32_t, std::string> names = {
        {VYRA_VIDEO_MSG_ENC_CREATE, "create"},         {VYRA_VIDEO_MSG_ENC_DELETE, "delete"},
        {VYRA_VIDEO_MSG_SET_ENC_PARAM, "param"},       {VYRA_VIDEO_MSG_SET_ENC_PARAM_EX, "paramex"},
        {VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, "queue"},  {VYRA_VIDEO_MSG_ENC_START, "start"},
        {VYRA_VIDEO_MSG_ENC_STOP, "stop"},             {VYRA_VIDEO_MSG_ENC_MODIFY_FRAME_RATE, "framerate"},
        {VYRA_VIDEO_MSG_SET_VI_CONNECT, "connect"},    {VYRA_VIDEO_MSG_SET_VI_DISCONNECT, "disconnect"},
        {VYRA_VIDEO_MSG_VI_MODIFY_INPUT, "modify"},
        {VYRA_VIDEO_MSG_OPEN_VI_PORT, "vi open"},      {VYRA_VIDEO_MSG_CLOSE_VI_PORT, "vi close"},
        {VYRA_VIDEO_MSG_VI_START, "vi start"},         {VYRA_VIDEO_MSG_VI_STOP, "vi stop"},
        {VYRA_VIDEO_MSG_SET_VI_PARAM, "vi set"},       {VYRA_VIDEO_MSG_GET_VI_PARAM, "vi get"},
    };
    return names;
}

inline std::vector<std::string> EncoderCalls()
{
    return Calls(EncoderNames());
}

} // namespace codec_test

#endif
