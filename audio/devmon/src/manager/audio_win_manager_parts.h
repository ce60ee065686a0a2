// What the two halves of the device manager (its requests and its notifications) share: the
// values of the records and the small helpers over them.
#ifndef AUDIO_WIN_MANAGER_PARTS_H
#define AUDIO_WIN_MANAGER_PARTS_H

#include <cstring>
#include <string>

#include "audio_win_manager.h"

namespace devmon {
namespace winmgr {

constexpr uint32_t kConsoleRole = 0;
constexpr uint32_t kDirectIn = 1, kDirectOut = 2, kDirectShare = 3, kDirectByomMic = 4;
constexpr uint32_t kSoftPc = 0, kSoftKey = 1, kSoftOnlyActive = 2;
constexpr uint32_t kPeriodCount = 4;

inline bool Named(const AudIMMDeviceInfo &e, const char *pattern)
{
    return strstr(e.name, pattern) != nullptr;
}

inline EndpointId Copy(const AudWChar *id)
{
    EndpointId out{};
    if (id != nullptr) {
        for (size_t i = 0; i + 1 < out.size() && id[i] != 0; ++i) {
            out[i] = id[i];
        }
    }
    return out;
}

inline std::string Text(const AudWChar *id)
{
    return NameFromId(id);
}

inline uint32_t SoftType()
{
    return AudioGetDeviceSoftType();
}

}  // namespace winmgr
}  // namespace devmon

#define MLOG(...) ::devmon::Log(::devmon::kManagerSource, __LINE__, __VA_ARGS__)

#endif
