// Plug-ins built on the module frame for the frame's tests, one source built once per variant
// (FRAME_TEST_VARIANT), each a shared library the real module manager loads:
//   1 lookup  three types, each looked up before it is made: an existing one ends the load
//   2 texts   one type, looked up, with the log lines of a registration and of an unload
//   3 open    two types, never looked up
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "media_control.h"
#include "media_logger.h"
#include "media_module_frame.h"

#ifndef FRAME_TEST_VARIANT
#error "FRAME_TEST_VARIANT names the plug-in variant"
#endif

namespace {

class FrameControl : public MediaControl {
public:
    explicit FrameControl(IMedia &media) : MediaControl(media, 1) {}
    int OnStart(MediaStream *) override { return 0; }
    int OnStop(MediaStream *) override { return 0; }
    int OnCreate() override
    {
        SetStatus(CONTROL_CREATED);
        return 0;
    }
    void OnDestroy() override { SetStatus(CONTROL_IDLE); }
    void SetParam(Parameters &) override {}
};

// Logs what the registration handed it, so the tests see the parameter set and the order.
class FrameMedia : public Media {
public:
    explicit FrameMedia(int type) : Media(type, "frame media") {}
    void OnRegisterMedia(const Parameters &params) override
    {
        Parameters copy;
        params.CopyTo(copy);
        MediaLogger::LogPrint(MediaLogger::INFO, "OnRegisterMedia", "FrameMedia", __LINE__, "%#x params[%s]",
                              static_cast<unsigned>(Type()), copy.ToString().c_str());
    }
    void OnDeregisterMedia() override
    {
        MediaLogger::LogPrint(MediaLogger::INFO, "OnDeregisterMedia", "FrameMedia", __LINE__, "%#x",
                              static_cast<unsigned>(Type()));
    }
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) FrameControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

template <uint32_t T> Media *Make()
{
    return new (std::nothrow) FrameMedia(static_cast<int>(T));
}

using media_frame::Existing;
using media_frame::NoMemory;

#if FRAME_TEST_VARIANT == 1
const media_frame::TypeRow kRows[] = {
    {0x1f10000, &Make<0x1f10000>, Existing::Fail, nullptr, NoMemory::Skip, nullptr, nullptr},
    {0x1f20000, &Make<0x1f20000>, Existing::Fail, nullptr, NoMemory::Skip, nullptr, nullptr},
    {0x1f30000, &Make<0x1f30000>, Existing::Fail, nullptr, NoMemory::Skip, nullptr, nullptr},
};
const media_frame::Library kLibrary = {"FrameLookup", kRows, 3, nullptr, nullptr};
#elif FRAME_TEST_VARIANT == 2
const media_frame::TypeRow kRows[] = {
    {0x1f40000, &Make<0x1f40000>, Existing::Fail, "probe has been registed!", NoMemory::Fail, "probe new failed!",
     "probe register successful!"},
};
const media_frame::Library kLibrary = {"FrameTexts", kRows, 1, "ProbeManager deregister success.%x", nullptr};
#elif FRAME_TEST_VARIANT == 3
const media_frame::TypeRow kRows[] = {
    {0x2f50000, &Make<0x2f50000>, Existing::NotLookedUp, nullptr, NoMemory::Skip, nullptr, nullptr},
    {0x2f60000, &Make<0x2f60000>, Existing::NotLookedUp, nullptr, NoMemory::Skip, nullptr, nullptr},
};
const media_frame::Library kLibrary = {"FrameOpen", kRows, 2, nullptr, nullptr};
#endif

} // namespace

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
