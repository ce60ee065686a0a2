// The device operations of the built library, found by name: each one's fixed result.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "vyra_test_paths.h"

namespace {

// Loads the built audio service library at run time, looks up each table row's symbol by name,
// calls it through a function pointer and compares the answer with a fixed one. The kind decides
// both the signature the symbol is cast to and the check that is made on the result. A new row
// needs a name, a fitting kind and a number; a new signature also needs its own kind and its own
// switch branch. The rows run in table order against one loaded copy of the library.
enum class Kind { I, II, IF, F, P, V };

struct Case {
    // Goes to dlsym as it stands and into the failure trace, so it has to match the exported
    // symbol letter for letter.
    const char *name;
    // Nothing checks the kind against the library: dlsym returns an untyped address, and calling
    // it through a pointer of the wrong function type is undefined behaviour.
    Kind kind;
    // Compared for the kinds I, II and IF only. The switch holds F rows to -1.0f and P rows to
    // null by itself, and V rows return nothing to compare.
    int32_t result;
};

const Case kCases[] = {
        {"CreateExtendDevice", Kind::I, -1},
        {"GetAudioOutputDeviceExtend", Kind::I, -1},
        {"GetAudioInputDeviceExtend", Kind::I, -1},
        {"SetDefaultAudioInputDevice", Kind::I, -1},
        {"SetDefaultAudioOutputDevice", Kind::I, -1},
        {"SetAudioInputDeviceGainExtend", Kind::IF, -1},
        {"GetAudioAlgorithmCapExtend", Kind::I, -1},
        {"EnableAudioAlgorithm", Kind::I, -1},
        {"SendRefToInnerSpk", Kind::I, -1},
        {"SetMicrophoneMute", Kind::II, -1},
        {"RegisterAudioCallBackList", Kind::I, -1},
        {"GetMusicStreamVolume", Kind::I, -1},
        {"OdmTrackingCreate", Kind::I, -1},
        {"OdmTrackingWrite", Kind::I, -1},
        {"CreateInteraChnnlDevice", Kind::I, -1},
        {"GetAudioInputDeviceIntera", Kind::I, -1},
        {"GetAudioOutputDeviceIntera", Kind::I, -1},
        {"ActivateAudioInputDevice", Kind::I, -1},
        {"ActivateAudioOutputDevice", Kind::I, -1},
        {"SetAudioInputDeviceGainIntera", Kind::IF, -1},
        {"GetAudioInputDeviceGainIntera", Kind::I, -1},
        {"SetAudioOutputDeviceGain", Kind::I, -1},
        {"GetAudioOutputDeviceGain", Kind::I, -1},
        {"SetLocalPlay", Kind::I, -1},
        {"SetAudioInputType", Kind::I, -1},
        {"SetAudioOutputDeviceEq", Kind::I, -1},
        {"GetAudioAlgorithmCapIntera", Kind::I, -1},
        {"SetAudioAlgorithm", Kind::I, -1},
        {"GetAudioAlgorithmIntera", Kind::I, -1},
        {"GetSpeakerEqMode", Kind::I, -1},
        {"SetSpeakerEqMode", Kind::II, -1},
        {"GetAudioLineOutType", Kind::I, -1},
        {"SetAudioLineOutType", Kind::I, -1},
        {"AudSetOutputModeOmd", Kind::II, -1},
        {"AudFreshDeviceList", Kind::I, -1},
        {"AudoutPutModeToType", Kind::I, -1},
        {"AudoutPutTypeToMode", Kind::I, -1},
        {"AudGetInputportIdIntera", Kind::II, -1},
        {"AudGetOutputportIdIntera", Kind::II, -1},
        {"AudGetOutputPortIdExtend", Kind::II, -1},
        {"AudGetInputPortIdExtend", Kind::II, -1},
        {"GetAudioInputDeviceGainExtend", Kind::F, -1},
        {"GetAudioInputDeviceVol", Kind::F, -1},
        {"StopGetAudioInputDeviceVol", Kind::F, -1},
        {"GetExtendInstence", Kind::P, 0},
        {"GetInteraChnnlInstence", Kind::P, 0},
        {"AudGetInteraModeName", Kind::P, 0},
        {"IsMicUsing", Kind::I, 0},
        {"GetApiListExtend", Kind::I, 0},
        {"GetApiListIntera", Kind::I, 0},
        {"GetSystemAudioMode", Kind::I, 0},
        {"AudGetOutPortIdInteraPlug", Kind::I, 0},
        {"AudGetInPortIdInteraPlug", Kind::I, 0},
        {"AudGetOpsVolume", Kind::I, 0},
        {"AudGetBoeVolume", Kind::I, 0},
        {"AudInitDereverbParam", Kind::I, 0},
        {"AudInitOutEffectMode", Kind::I, 0},
        {"AudIsTrellick3Pro", Kind::I, 0},
        {"AudDevExistMic", Kind::I, 0},
        {"AudGetInitOdmDeviceFinish", Kind::I, 0},
        {"GetAudioAlgorithmExtend", Kind::I, 1},
        {"AudInitOdmDeviceFinish", Kind::I, 1},
        {"SetdeviceDefaultChange", Kind::V, 0},
        {"OdmTrackingDestory", Kind::V, 0},
        {"AudInitDeviceOdm", Kind::V, 0},
        {"InitConfigOutputMode", Kind::V, 0},
        {"AudSetInputportIdIntera", Kind::V, 0},
        {"AudSetOutputportIdIntera", Kind::V, 0},
        {"AudSetOutputPortIdExtend", Kind::V, 0},
        {"AudSetInputPortIdExtend", Kind::V, 0},
        {"AudResetOutputModePlugExt", Kind::V, 0},
        {"AudSetOutPortIdInteraPlug", Kind::V, 0},
        {"AudSetInPortIdInteraPlug", Kind::V, 0},
        {"AudGetDeviceListDebug", Kind::V, 0},
        {"AudInitOdmVolume", Kind::V, 0},
        {"AudSetMicGain", Kind::V, 0},
        {"AudSetDereverbParam", Kind::V, 0},
        {"AudSetSpeakEqMode", Kind::V, 0},
        {"AudSetOutEffectMode", Kind::V, 0},
        {"AudioDelOdmDeviceTimer", Kind::V, 0},
        {"AudSetUIMicShow", Kind::V, 0},
        {"AudOdmDefaultDeviceChange", Kind::V, 0},
        {"AudOdmProVolumeChange", Kind::V, 0},
};

TEST(AudioDeviceOperations, EveryNameAnswersItsFixedResult)
{
    // RTLD_NOW resolves undefined functions while loading, so a missing one fails here with the
    // dlerror text and not in the middle of the loop. RTLD_LOCAL keeps the names out of the global
    // scope, so the lookups go through this handle.
    void *h = dlopen(vyra_test_path(AUDIO_SERVICE), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        void *sym = dlsym(h, c.name);
        // A name that is absent ends the whole test, since calling a null pointer would crash. A
        // wrong result is only an EXPECT, so the rows after it still run.
        ASSERT_NE(sym, nullptr);
        switch (c.kind) {
            case Kind::I:
                EXPECT_EQ(reinterpret_cast<int32_t (*)(void)>(sym)(), c.result);
                break;
            case Kind::II:
                EXPECT_EQ(reinterpret_cast<int32_t (*)(int32_t)>(sym)(7), c.result);
                break;
            case Kind::IF:
                EXPECT_EQ(reinterpret_cast<int32_t (*)(float)>(sym)(3.5f), c.result);
                break;
            case Kind::F:
                EXPECT_EQ(reinterpret_cast<float (*)(void)>(sym)(), -1.0f);
                break;
            case Kind::P:
                EXPECT_EQ(reinterpret_cast<const void *(*)(void)>(sym)(), nullptr);
                break;
            case Kind::V:
                // Returning from the call is the whole check for this kind.
                reinterpret_cast<void (*)(void)>(sym)();
                break;
        }
    }
    // The finish report and the finish flag disagree on this platform.
    auto finish = reinterpret_cast<int32_t (*)(void)>(dlsym(h, "AudInitOdmDeviceFinish"));
    auto flag = reinterpret_cast<int32_t (*)(void)>(dlsym(h, "AudGetInitOdmDeviceFinish"));
    ASSERT_NE(finish, nullptr);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(finish(), 1);
    // In the table the flag is read before the finish report is called; here it is read after it
    // and must still be 0, so the report does not raise the flag.
    EXPECT_EQ(flag(), 0);
    dlclose(h);
}

}  // namespace
