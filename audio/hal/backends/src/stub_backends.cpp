// The back ends of other platforms: no device ever opens; the data calls answer fixed values.
#include "aud_backends.h"

#define AUD_STUB_BACKEND(Name, fixed)                                                                     \
    extern "C" void *Name##Open(const PcmBackendConfig *) { return nullptr; }                             \
    extern "C" void Name##Close(void *) {}                                                                \
    extern "C" int32_t Name##Write(void *, const void *, uint32_t) { return (fixed); }                    \
    extern "C" int32_t Name##Read(void *, void *, uint32_t) { return (fixed); }                           \
    extern "C" int32_t Name##SetParam(void *, int32_t, int32_t) { return (fixed); }
#define AUD_STUB_STOP(Name) \
    extern "C" void Name##Stop(void *) {}

AUD_STUB_BACKEND(TinyAlsa, -1)
AUD_STUB_STOP(TinyAlsa)
AUD_STUB_BACKEND(Alsa, -1)
AUD_STUB_STOP(Alsa)
AUD_STUB_BACKEND(DorAudio, -1)
AUD_STUB_BACKEND(AndroidAudio, -1)
AUD_STUB_STOP(AndroidAudio)
AUD_STUB_BACKEND(UapiSnd, -1)
AUD_STUB_BACKEND(DoruUapi, -1)
AUD_STUB_BACKEND(Dor3403Audio, -1)
AUD_STUB_BACKEND(PulseAudio, 0)
AUD_STUB_BACKEND(OHAudio, 0)
AUD_STUB_STOP(OHAudio)
AUD_STUB_BACKEND(MacAudio, 0)
AUD_STUB_STOP(MacAudio)
AUD_STUB_BACKEND(IosAudio, 0)
AUD_STUB_STOP(IosAudio)
