// The client-layer fan-out as the streams reach it. The registry of connected client layers is
// not part of this library yet: a notification goes to the observer a test installs and no
// further.
#include <atomic>

#include "streams/audio_stream.h"

namespace {
std::atomic<AudLayerEventObserver> g_observer{nullptr};
}  // namespace

void AudLayerSetEventObserver(AudLayerEventObserver observer)
{
    g_observer.store(observer);
}

void AudioNotifyEvent(uint32_t eventId, const void *data, int32_t len)
{
    if (eventId > 23u) {
        AUD_LOGE("Invalid Event[0X%x] ID", eventId);
        return;
    }
    AudLayerEventObserver observer = g_observer.load();
    if (observer != nullptr) {
        observer(eventId, data, len);
    }
}
