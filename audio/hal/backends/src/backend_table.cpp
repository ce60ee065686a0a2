// The thirteen operation tables of the back-end switch, in type order; empty slots stay null.
#include "aud_backends.h"
#include "ivoxel.h"

#define AUD_ROW(Name, stop, eventCb) \
    {nullptr, Name##Open, Name##Close, Name##Write, Name##Read, Name##SetParam, (stop), (eventCb)}

extern "C" const PcmBackendHandle g_audioBackendTable[AUD_BACKEND_TYPE_NUM] = {
    AUD_ROW(TinyAlsa, TinyAlsaStop, nullptr),
    AUD_ROW(Alsa, AlsaStop, nullptr),
    AUD_ROW(DorAudio, nullptr, nullptr),
    AUD_ROW(AndroidAudio, AndroidAudioStop, nullptr),
    AUD_ROW(UapiSnd, nullptr, nullptr),
    AUD_ROW(DoruUapi, nullptr, nullptr),
    {nullptr, VirtualDevOpen, VirtualDevClose, VirtualDevWrite, VirtualDevRead, nullptr, nullptr, nullptr},
    AUD_ROW(Dor3403Audio, nullptr, nullptr),
    AUD_ROW(WinAudio, WinStop, WinSetEventCb),
    AUD_ROW(PulseAudio, nullptr, nullptr),
    AUD_ROW(OHAudio, OHAudioStop, nullptr),
    AUD_ROW(MacAudio, MacAudioStop, nullptr),
    AUD_ROW(IosAudio, IosAudioStop, nullptr),
};
