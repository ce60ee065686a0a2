// What the two audio device media (the microphone and the speaker) do alike: their controls made
// and deleted under the media's lock, their observers of one kind walked over a copy of the
// list, and the parts of their device descriptions that are the same. Header only: each plug-in
// builds it in.
#ifndef AUDIO_DEVICE_MEDIA_H
#define AUDIO_DEVICE_MEDIA_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_json.h"
#include "media_logger.h"

namespace audio_device {

// A new control of media, made without throwing under the media's lock; a failure is logged
// with the text given and gives null.
template <typename Control> MediaControl *NewControl(Media &media, const char *file, const char *failure)
{
    std::lock_guard<std::recursive_mutex> guard(media.GetLock());
    Control *control = new (std::nothrow) Control(media);
    if (control == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", file, __LINE__, "%s", failure);
    }
    return control;
}

inline void DeleteControl(Media &media, MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(media.GetLock());
    delete &control;
}

// Calls send on every observer of kind, over a copy of the list: an observer may quit from
// inside its callback.
template <typename Notify>
void ForEachObserver(Media &media, uint32_t kind, const std::function<void(Notify &)> &send)
{
    std::vector<Observer<IMedia> *> observers;
    {
        std::lock_guard<std::recursive_mutex> guard(media.SubjectMutex());
        observers = media.GetObservers();
    }
    for (Observer<IMedia> *observer : observers) {
        if (observer != nullptr && observer->kind == kind) {
            send(*static_cast<Notify *>(observer));
        }
    }
}

// The sub-devices of a device description ({id, name} entries) and whether a control of the
// device runs ("isBusy").
template <typename Sub> void SerializeSubDevices(Media &media, uint32_t deviceId, const std::vector<Sub> &subs,
                                                 MediaJson &json)
{
    for (const Sub &sub : subs) {
        MediaJson item;
        item["subDeviceId"] = MediaJson(static_cast<unsigned int>(sub.id));
        item["subDeviceName"] = MediaJson(sub.name);
        json["subDevices"].Append(item);
    }
    int busy = 0;
    for (IMediaControl *control : media.GetControllerByDeviceId(deviceId)) {
        if (control != nullptr && control->ControlStatus() == IMediaControl::CONTROL_RUNNING) {
            busy = 1;
        }
    }
    json["isBusy"] = MediaJson(busy);
}

// The sub-device lines of the printed device table.
template <typename Sub> void PrintSubDevices(const std::vector<Sub> &subs, std::string &result)
{
    for (const Sub &sub : subs) {
        char line[256];
        const int n =
            std::snprintf(line, sizeof line, "subDeviceId: %-10u subDeviceName: %-30s\n", sub.id, sub.name.c_str());
        result += (n < 0 || static_cast<size_t>(n) >= sizeof line) ? "sprintf_s error\n" : line;
    }
}

} // namespace audio_device

#endif
