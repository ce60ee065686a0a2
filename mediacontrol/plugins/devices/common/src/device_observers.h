// The device observers of a media, shared by the input and output device plug-ins.
#ifndef DEVICE_OBSERVERS_H
#define DEVICE_OBSERVERS_H

#include <mutex>
#include <vector>

#include "media_device_notify.h"

namespace device_observers {

// The device observers of media, copied so that one may leave or join during the calls.
inline std::vector<MediaDeviceNotify *> DeviceObservers(MediaSubject &media)
{
    std::vector<MediaDeviceNotify *> found;
    std::lock_guard<std::recursive_mutex> guard(media.SubjectMutex());
    for (Observer<IMedia> *observer : media.GetObservers()) {
        if (observer != nullptr && observer->kind == MediaDeviceNotify::kDeviceKind) {
            found.push_back(static_cast<MediaDeviceNotify *>(observer));
        }
    }
    return found;
}

} // namespace device_observers

#endif
