// What the observer tests share with their plug-in: the microphone, speaker, UVC output, port
// and video-source media it registers, what they answer, and how it raises observer operations:
// from a thread of its own, on the observers of one kind of one media, as the devices do.
#ifndef SRVTEST_OBSERVERS_H
#define SRVTEST_OBSERVERS_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "media.h"

class PortInfo;

constexpr uint32_t kSrvTestObserverScriptType = 0x7E30000;
// The device id of the video-source device's control.
constexpr uint32_t kSrvTestVideoSourceId = 0x10b0001;

struct SrvTestObserverScript {
    std::mutex lock;
    // What the port devices answer for plug and resolution texts.
    std::string plugText;
    std::string resolutionText;
    // The video source's current port (null: none) and the picture type of the virtual input.
    PortInfo *mainSource = nullptr;
    int32_t imageType = 9;
    // Registers the video-source and virtual-input media (absent until then).
    void (*addVideoSource)() = nullptr;
    void (*removeVideoSource)() = nullptr;
    // Calls call on every observer of the given kind of the media of type, on a new thread of
    // the plug-in, and waits for it; the number of observers called and the thread's id.
    int (*raise)(uint32_t type, uint32_t kind, const std::function<void(Observer<IMedia> &)> &call,
                 std::thread::id *thread) = nullptr;
};

#endif
