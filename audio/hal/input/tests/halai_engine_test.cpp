// The input library as the audio engine meets it: loaded by name with dlopen, its entry points
// bound by symbol, driven with commands against a recording callback table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "vyra_test_paths.h"

namespace {

TEST(HalAiLibrary, ExportsExactlyWhatTheEngineBinds)
{
    void *lib = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name :
         {"AIAdaptCMDControl", "AiAdaptRegCallBackFunc", "AiAdaptSetScoSampleFunc", "AudGetHalAIInfoPtr",
          "AudGetHalMICInfoPtr", "AudAiAdaptGetCallBack", "AudAiAdaptSetCallBack", "AudHaiGetDevCapability",
          "AudsGetCheckSlotConfig", "AudsGetMicCtrlAdaptConfig", "AudHalAIIsCodecCpu", "AudHalAIIs3ACpu",
          "AudGetIIS1InProCnt", "AudGetInPcmCapById", "AudGetInPcmCapByPortType", "AudGetInPcmDevInfoById",
          "AudHalAiGetPcmDev", "AudUsbMicPortEventStatus", "SwapsBigSmallEndian"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    // The shared HAL code inside is the library's own copy, not part of its interface.
    for (const char *name : {"AudInCap", "AudioOpen", "WinAudioOpen", "VirtualDevRead", "AudHalOpenPcmDev",
                             "AudioStrToInt", "AudsGetPortTypeEnum"}) {
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    }
    dlclose(lib);
}

}  // namespace
