// The engine's side of the input library in the tests: a callback table that records every call
// (input map switches, port states, USB cards, frames with a copy of their samples, log lines).
#ifndef HALAI_RECORDER_H
#define HALAI_RECORDER_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "vyra_audio_hal_abi.h"
#include "vyra_audio_halai.h"

namespace halai_test {

using Call = std::tuple<uint32_t, uint32_t, uint32_t>;

struct Frame {
    AiPutFrameInfo info;
    std::vector<int16_t> samples;  // the first samples of a 16-bit buffer
};

struct Recorder {
    std::mutex mutex;
    std::vector<Call> aiMap;
    std::vector<Call> portStatus;
    std::vector<std::pair<uint32_t, uint32_t>> usbCards;
    std::vector<Frame> frames;
    std::vector<std::string> log;
    std::vector<size_t> logAfter;  // how many frames (of all ports) had come before each log line
    std::vector<AudioMicCmdBuf> posted;               // command buffers for the arrays
    std::vector<std::vector<uint32_t>> sentMessages;  // {type, id, length, cpu, third argument}
    std::vector<std::vector<uint8_t>> sentData;       // the bytes each message's buffer held
    int32_t postResult = 0;
    uint32_t masterCpu = 7;
    uint32_t drives = 0;
    uint32_t samplesToKeep = 384;

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        aiMap.clear();
        portStatus.clear();
        usbCards.clear();
        frames.clear();
        log.clear();
        logAfter.clear();
        posted.clear();
        sentMessages.clear();
        sentData.clear();
        drives = 0;
    }
    size_t CountLog(const std::string &part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto &l : log) {
            n += (l.find(part) != std::string::npos) ? 1 : 0;
        }
        return n;
    }
    size_t CountStatus(uint32_t port, uint32_t kind, uint32_t value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto &c : portStatus) {
            n += (c == Call{port, kind, value}) ? 1 : 0;
        }
        return n;
    }
    std::vector<Frame> FramesOn(uint32_t port)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Frame> out;
        for (const auto &f : frames) {
            if (f.info.inPort == port) {
                out.push_back(f);
            }
        }
        return out;
    }
    // For each log line holding part, in order: how many frames of the port had come before it.
    // A line the thread that delivers the port's frames wrote falls exactly between two frames.
    std::vector<size_t> FramesBeforeLog(uint32_t port, const std::string &part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<size_t> out;
        size_t seen = 0, next = 0;
        for (size_t i = 0; i < log.size(); ++i) {
            for (; next < logAfter[i] && next < frames.size(); ++next) {
                seen += (frames[next].info.inPort == port) ? 1 : 0;
            }
            if (log[i].find(part) != std::string::npos) {
                out.push_back(seen);
            }
        }
        return out;
    }
    // How many frames of a port, from the from-th on, carry sound above half of full scale's
    // eighth (a tone of amplitude 8000 does, silence does not).
    size_t LoudFramesOn(uint32_t port, size_t from = 0)
    {
        std::vector<Frame> all = FramesOn(port);
        size_t n = 0;
        for (size_t i = from; i < all.size(); ++i) {
            int peak = 0;
            for (int16_t v : all[i].samples) {
                peak = std::max(peak, std::abs(static_cast<int>(v)));
            }
            n += (peak > 4000) ? 1 : 0;
        }
        return n;
    }
};

inline Recorder &Rec()
{
    static Recorder r;
    return r;
}

inline int32_t PutFrame(const AiPutFrameInfo *frame)
{
    Frame f;
    f.info = *frame;
    if (frame->bytesPerSample == 2 && frame->data != nullptr) {
        const auto *p = static_cast<const int16_t *>(frame->data);
        f.samples.assign(p, p + Rec().samplesToKeep);
    }
    std::lock_guard<std::mutex> lock(Rec().mutex);
    Rec().frames.push_back(std::move(f));
    return 0xF100;
}

inline void DriveAI()
{
    std::lock_guard<std::mutex> lock(Rec().mutex);
    Rec().drives++;
}

inline int32_t SetAIMap(uint32_t inPort, uint32_t kind, uint32_t value)
{
    std::lock_guard<std::mutex> lock(Rec().mutex);
    Rec().aiMap.emplace_back(inPort, kind, value);
    return 0;
}

inline void PortStatus(uint32_t inPort, uint32_t kind, uint32_t value)
{
    std::lock_guard<std::mutex> lock(Rec().mutex);
    Rec().portStatus.emplace_back(inPort, kind, value);
}

inline void SetUsbMicCard(uint32_t inPort, uint32_t cardId)
{
    std::lock_guard<std::mutex> lock(Rec().mutex);
    Rec().usbCards.emplace_back(inPort, cardId);
}

inline void Log(int32_t level, const char *file, int32_t, const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(Rec().mutex);
    Rec().log.push_back(std::to_string(level) + " " + (file != nullptr ? file : "") + ": " + text);
    Rec().logAfter.push_back(Rec().frames.size());
}

inline int32_t PostMicCmd(const void *command, uint32_t length)
{
    std::lock_guard<std::mutex> lock(Rec().mutex);
    AudioMicCmdBuf b;
    memcpy(&b, command, length < sizeof(b) ? length : sizeof(b));
    Rec().posted.push_back(b);
    return Rec().postResult;
}

inline int32_t TransData(const AiTransDataMsg *message, uint32_t cpuId, uint32_t third)
{
    std::lock_guard<std::mutex> lock(Rec().mutex);
    Rec().sentMessages.push_back({message->msgType, message->msgId, message->length, cpuId, third});
    const auto *p = static_cast<const uint8_t *>(message->buffer);
    Rec().sentData.emplace_back(p, p + message->length);
    return 0;
}

inline uint32_t GetMasterCpuID()
{
    return Rec().masterCpu;
}

// The 19 arguments of AiAdaptRegCallBackFunc, in table order.
inline AiAdaptCallbackTable Table()
{
    AiAdaptCallbackTable t;
    memset(&t, 0, sizeof(t));
    t.putFrameFunc = PutFrame;
    t.driveAIFunc = DriveAI;
    t.setAIMapFunc = SetAIMap;
    t.logFunc = Log;
    t.portStatusFunc = PortStatus;
    t.setUsbMicCardFunc = SetUsbMicCard;
    t.postMicCmdFunc = PostMicCmd;
    t.transDataFunc = TransData;
    t.getMasterCpuIDFunc = GetMasterCpuID;
    return t;
}

using RegFunc = uint32_t (*)(void *, void *, void *, void *, void *, void *, void *, void *, void *, void *, void *,
                             void *, void *, void *, void *, void *, void *, void *, void *);

inline uint32_t Register(RegFunc reg, const AiAdaptCallbackTable &t)
{
    void *s[19];
    static_assert(sizeof(s) == sizeof(t), "19 slots");
    memcpy(s, &t, sizeof(s));
    return reg(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15],
               s[16], s[17], s[18]);
}

using CmdFunc = uint32_t (*)(uint32_t, void *);
using ScoFunc = uint32_t (*)(uint32_t);

// Binds the loaded library's entry points and runs the engine's start order: command 0, the
// callback table, the SCO switch, the processor roles. The command entry comes back in *cmd.
inline void StartInEngineOrder(void *lib, CmdFunc *cmd)
{
    *cmd = reinterpret_cast<CmdFunc>(dlsym(lib, "AIAdaptCMDControl"));
    auto reg = reinterpret_cast<RegFunc>(dlsym(lib, "AiAdaptRegCallBackFunc"));
    auto sco = reinterpret_cast<ScoFunc>(dlsym(lib, "AiAdaptSetScoSampleFunc"));
    ASSERT_TRUE(*cmd != nullptr && reg != nullptr && sco != nullptr);
    ASSERT_EQ((*cmd)(AIADAPT_E_CMD_INIT, nullptr), AI_ADAPT_OK);
    ASSERT_EQ(Register(reg, Table()), 0u);
    ASSERT_EQ(sco(1), AI_ADAPT_OK);
    uint32_t roles[5] = {1, 1, 1, 0, 0};
    ASSERT_EQ((*cmd)(AIADAPT_E_CMD_SET_CPU_INFO, roles), AI_ADAPT_OK);
}

}  // namespace halai_test

#endif
