// What the server tests share with their device plug-in: the script its device media and
// controls follow and the record of what the server called on them. The plug-in registers a
// media object of type kSrvTestDeviceScriptType whose Interfaces() is the script.
#ifndef SRVTEST_DEVICES_H
#define SRVTEST_DEVICES_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

constexpr uint32_t kSrvTestDeviceScriptType = 0x7E20000;

struct SrvTestDeviceScript {
    std::mutex lock;
    std::vector<std::string> calls;
    // What the device operations answer, by the first word of the call noted ("aiqueue",
    // "airate", "camqueue", "adapt", "transfer", "image", "submit", "memc", ...); 0 when absent.
    std::map<std::string, int> results;
    // Microphones and speakers: their ids, the selected one, and the ids whose information is empty.
    std::vector<uint32_t> micIds;
    std::vector<uint32_t> speakerIds;
    int32_t selected = -1;
    bool micMute = false;
    std::vector<uint32_t> emptyInfo;
    // The camera's ports by device id; 0 stands for a null port.
    std::vector<uint32_t> cameraPorts;
    // The text SerializeInfo() of the camera device gives.
    std::string deviceInfo;
    // The transfer control's queue id.
    uint32_t queueId = 77;
    // Called by the display control while it applies the views.
    void (*onSubmit)() = nullptr;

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
    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.clear();
        results.clear();
        micIds.clear();
        speakerIds.clear();
        selected = -1;
        micMute = false;
        emptyInfo.clear();
        cameraPorts.clear();
        deviceInfo.clear();
        queueId = 77;
        onSubmit = nullptr;
    }
};

#endif
