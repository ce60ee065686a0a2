// What the device-service tests share with their plug-in: the script its media follow and the
// record of what the server called on them. The plug-in registers a media object of type
// kSrvTestDevSvcScriptType whose Interfaces() is the script.
#ifndef SRVTEST_DEVSVC_H
#define SRVTEST_DEVSVC_H

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t kSrvTestDevSvcScriptType = 0x7E80000;
// The audio encoder media whose controls the audio encoding streams hold.
constexpr uint32_t kSrvTestAudioEncType = 0x2000000;
// The stream groups of the plug-in: audio encoding, local display, mouse decoding.
constexpr uint32_t kSrvTestDevSvcStreamTypes[] = {0x4070000, 0x41a0000, 0x40d0000};

// Fills a camera capability record with bytes that differ from each other and from 0.
inline void SrvTestFillCameraCapability(uint8_t *bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i % 251 + 1);
    }
}

struct SrvTestDevSvcScript {
    std::mutex lock;
    std::vector<std::string> calls;
    // What an operation answers, by the first word of the call noted; 0 when absent.
    std::map<std::string, int> results;
    // Media types whose Interfaces() answers null.
    std::set<uint32_t> noInterface;
    // The ports the wired-source media lists for the video source: {device id, video port}.
    std::vector<std::pair<uint32_t, uint32_t>> wiredPorts;
    // The camera control makes no parameter set.
    bool noCameraParams = false;
    // The device id of the video source's current port; 0: none.
    uint32_t currentSource = 0;
    // What the UVC output answers when asked whether this is the master processor.
    bool uvcMaster = true;
    // The camera's ports and the microphones, by device id.
    std::vector<uint32_t> cameraPorts;
    std::vector<uint32_t> micIds;
    // The names of the speaker's output modes; the list read fails when speakerModesFail.
    std::vector<std::string> speakerModes;
    bool speakerModesFail = false;
    // What the microphone answers for each audio capability index.
    std::map<uint32_t, uint32_t> micCaps;
    // The speaker's entries: {device type (kind), connect state}.
    std::vector<std::pair<uint32_t, uint32_t>> speakerEntries;
    // The boot and resource-update events the media received ("boot 0x..", "update 0x..") and
    // the threads they arrived on.
    std::vector<std::pair<std::string, std::thread::id>> events;

    void Event(const std::string &what)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.emplace_back(what, std::this_thread::get_id());
    }

    int Note(const std::string &call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
        auto found = results.find(call.substr(0, call.find(' ')));
        return found == results.end() ? 0 : found->second;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    bool HasInterface(uint32_t type)
    {
        std::lock_guard<std::mutex> guard(lock);
        return noInterface.count(type) == 0;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.clear();
        results.clear();
        noInterface.clear();
        wiredPorts.clear();
        noCameraParams = false;
        currentSource = 0;
        uvcMaster = true;
        cameraPorts.clear();
        micIds.clear();
        speakerModes.clear();
        speakerModesFail = false;
        micCaps.clear();
        speakerEntries.clear();
        events.clear();
    }
};

#endif
