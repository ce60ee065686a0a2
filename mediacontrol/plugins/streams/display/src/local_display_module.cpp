// The local display stream plug-in: the group of LOCAL_DISPLAY and the library's entry points,
// bound by name by the module manager.
#include <new>

#include "local_display_stream.h"
#include "stream_frame.h"

namespace {

const char *const kUnit = "LocalDisplayStreamGroup";

class LocalDisplayStreamGroup : public MediaStreamGroup {
public:
    LocalDisplayStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}

    MediaStream *CreateStream() override
    {
        return stream_frame::NotSupported("CreateStream", kUnit, "Not support this method");
    }
    MediaStream *CreateStream(unsigned deviceId) override
    {
        static const stream_frame::CreatorTexts texts = {
            "CreateStream", kUnit, "the number of stream exceeds the maximum.", "new failed",
            {"Create controller failed.", stream_frame::Args::None}, {nullptr, stream_frame::Args::None}};
        return stream_frame::CreateStream<LocalDisplayStream>(
            *this, texts, [deviceId](LocalDisplayStream &s) { return s.CreateController(deviceId); },
            [](LocalDisplayStream &) { return 0; });
    }
    MediaStream *CreateStream(int) override
    {
        return stream_frame::NotSupported("CreateStream", kUnit, "Not support this method");
    }
    MediaStream *CreateStreamFromSource(int sourceType) override
    {
        static const stream_frame::CreatorTexts texts = {
            "CreateStreamFromSource", kUnit, "the number of stream exceeds the maximum.", "new failed.",
            {"CreateController controller failed.", stream_frame::Args::None}, {nullptr, stream_frame::Args::None}};
        return stream_frame::CreateStream<LocalDisplayStream>(
            *this, texts, [sourceType](LocalDisplayStream &s) { return s.CreateControllerFromSource(sourceType); },
            [](LocalDisplayStream &) { return 0; });
    }
    void DestoryStream(unsigned streamId) override { stream_frame::DestroyInGroup(*this, streamId); }
};

} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    if (types != nullptr) {
        types->push_back(kStreamLocalDisplay);
    }
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    if (info == nullptr) {
        return -1;
    }
    auto *group = new (std::nothrow) LocalDisplayStreamGroup(static_cast<int>(kStreamLocalDisplay), 100);
    if (group == nullptr) {
        STREAM_LOG(ERROR, "vyra_mediacontrol_module_load", kUnit, "STREAM_LOCAL_DISPLAY register failed.");
    } else if (MediaStreamGroup::RegisterGroup(*group) != 0) {
        // A group of the type is registered already (a second load): this one would be
        // reachable from nowhere.
        delete group;
    }
    // The type is reported also when its group could not be made.
    info->registeredTypes.push_back(kStreamLocalDisplay);
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    stream_frame::Unload(type);
}
