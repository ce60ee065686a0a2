// What the reaction and layout tests share with their plug-in: the script its UVC output,
// layout engine, T.120 channel and RTP channel manager follow, and the calls the server made
// on them in order. The plug-in registers a media object of type kSrvTestReactionScriptType
// whose Interfaces() is the script.
#ifndef SRVTEST_REACTIONS_H
#define SRVTEST_REACTIONS_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

constexpr uint32_t kSrvTestReactionScriptType = 0x7E30000;

struct SrvTestReactionScript {
    std::mutex lock;
    std::vector<std::string> calls;
    // The UVC output's state word and whether this is the master processor.
    uint32_t uvcState = 0;
    bool master = true;
    // What the T.120 channel's re-initialisation answers.
    int t120Result = 0;
    // The media-process initialisation fails this many times before it succeeds.
    std::atomic<int> mpFailures{0};
    std::atomic<int> mpAttempts{0};
    // What the layout engine answers.
    int32_t layoutResult = 0;
    bool permissionNeeded = false;
    bool permissionGranted = true;
    std::string screenInfo = "screen";

    void Note(const std::string &call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.clear();
        uvcState = 0;
        master = true;
        t120Result = 0;
        mpFailures = 0;
        mpAttempts = 0;
        layoutResult = 0;
        permissionNeeded = false;
        permissionGranted = true;
        screenInfo = "screen";
    }
};

#endif
