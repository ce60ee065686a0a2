// The endpoint back end's streams. The sound-server layer is not wired in yet: every open of an
// endpoint fails as an endpoint that cannot be reached.
#include "win_audio_internal.h"

#include "aud_backends.h"

int32_t WinOpenAudioClient(WinAudioHandle *h)
{
    (void)h;
    WIN_LOG(3, "GetAudioClient failed");
    return -1;
}

void WinReleaseStream(WinAudioHandle *h)
{
    h->client = nullptr;
}

void WinStopStream(WinAudioHandle *) {}

int32_t WinRenderAudio(WinAudioHandle *, const void *, uint32_t)
{
    return -1;
}

int32_t WinCaptureAudio(WinAudioHandle *, void *, uint32_t)
{
    return AUD_BACKEND_READ_SHORT;
}

int32_t WinVirtualDeviceWrite(WinAudioHandle *, const void *, uint32_t)
{
    return AUD_BACKEND_WRITE_NOT_DONE;
}
