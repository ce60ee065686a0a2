// A media-control plug-in for the module manager's tests. One source, built once per variant
// (MEDIA_TEST_VARIANT), each a separate shared library loaded through real dlopen:
//   1 ok        offers 0x3050000 and 0x4050000, registers a media object and a stream group
//   2 dup       offers 0x3050000 again
//   3 noload    has no load entry point
//   4 loadfail  registers 0x3070000 and 0x4070000, builds a stream of the group holding a
//               control of the media object, then fails its load
//   5 foreign   registers 0x3080000 and reports 0x3050000 too
//   6 nounload  has no unload entry point
//   7 noquery   has no entry point at all
//   8 second    offers 0x30a0000
#include <cstdint>
#include <string>
#include <vector>

#include "media_control.h"
#include "media_module.h"
#include "media_stream.h"

#ifndef MEDIA_TEST_VARIANT
#error "MEDIA_TEST_VARIANT names the plug-in variant"
#endif

namespace {

const char *const kNames[] = {"", "ok", "dup", "noload", "loadfail", "foreign", "nounload", "noquery", "second"};

// A control whose close reaches back into its media object, as real ones do.
class PluginControl : public MediaControl {
public:
    explicit PluginControl(IMedia &media) : MediaControl(media, 1) {}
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

class PluginMedia : public Media {
public:
    PluginMedia(int type) : Media(type, std::string("plugin ") + kNames[MEDIA_TEST_VARIANT]) {}
    MediaControl *CreateControl(unsigned) override { return new PluginControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

class PluginStream : public MediaStream {
public:
    PluginStream(MediaStreamGroup &group, unsigned id) : MediaStream(group, id) {}
    int Start() override { return 0; }
    int Stop() override { return 0; }
    int Release() override
    {
        delete this;
        return 0;
    }
};

class PluginGroup : public MediaStreamGroup {
public:
    explicit PluginGroup(int type) : MediaStreamGroup(type, 2) {}
    MediaStream *CreateStream() override
    {
        unsigned id = GenerateId();
        return id == 0 ? nullptr : new PluginStream(*this, id);
    }
};

[[maybe_unused]] std::vector<uint32_t> Offered()
{
    switch (MEDIA_TEST_VARIANT) {
    case 1:
        return {0x3050000, 0x4050000};
    case 2:
        return {0x3050000};
    case 3:
        return {0x3100000};
    case 4:
        return {0x3070000};
    case 5:
        return {0x3080000};
    case 6:
        return {0x3090000};
    default:
        return {0x30a0000};
    }
}

[[maybe_unused]] void RegisterType(uint32_t type, LoadInfo *info)
{
    if ((type >> 24) == 4) {
        MediaStreamGroup::RegisterGroup(*new PluginGroup(static_cast<int>(type)));
    } else {
        Media::RegisterMedia(*new PluginMedia(static_cast<int>(type)), Parameters(info->queueServerName));
    }
    info->registeredTypes.push_back(type);
}

} // namespace

#if MEDIA_TEST_VARIANT != 7
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *apiVersion, std::vector<uint32_t> *types)
{
    MediaLogger::LogPrint(MediaLogger::INFO, "query", kNames[MEDIA_TEST_VARIANT], __LINE__, "version %s", apiVersion);
    for (uint32_t type : Offered()) {
        types->push_back(type);
    }
}
#endif

#if MEDIA_TEST_VARIANT != 3 && MEDIA_TEST_VARIANT != 7
MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    MediaLogger::LogPrint(MediaLogger::INFO, "load", kNames[MEDIA_TEST_VARIANT], __LINE__, "path %s",
                          info->modulePath.c_str());
    for (uint32_t type : Offered()) {
        RegisterType(type, info);
    }
#if MEDIA_TEST_VARIANT == 4
    RegisterType(0x4070000, info);
    MediaStream *stream = IMediaStream::CreateStream(0x4070000);
    if (stream == nullptr || stream->CreateControl(0x3070000, 0u) == nullptr) {
        return 4;
    }
    return 3;
#else
#if MEDIA_TEST_VARIANT == 5
    info->registeredTypes.push_back(0x3050000);
#endif
    return 0;
#endif
}
#endif

#if MEDIA_TEST_VARIANT != 6 && MEDIA_TEST_VARIANT != 7
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    MediaLogger::LogPrint(MediaLogger::INFO, "unload", kNames[MEDIA_TEST_VARIANT], __LINE__, "type=%x", type);
    if ((type >> 24) == 4) {
        MediaStreamGroup *group = MediaStreamGroup::GetGroup(static_cast<int>(type));
        if (group != nullptr) {
            group->Shutdown();
        }
        return;
    }
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr && media->Type() == static_cast<int>(type)) {
        media->Shutdown();
    }
}
#endif

#if MEDIA_TEST_VARIANT == 7
MEDIA_MODULE_ENTRY int media_test_plugin_without_entries()
{
    return 7;
}
#endif
