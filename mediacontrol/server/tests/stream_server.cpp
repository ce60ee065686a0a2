#include "stream_server.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "media.h"
#include "media_module.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "server_env.h"
#include "vyra_om_cust_util.h"

namespace server_test {

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

MediaStream &StreamServerTest::StreamWith(uint32_t type, const std::vector<uint32_t> &controls)
{
    uint32_t id = kNoStream;
    EXPECT_EQ(MediaCreateStream(type, id), 0);
    MediaStream *stream = IMediaStream::QueryStreamById(id);
    for (uint32_t media : controls) {
        EXPECT_NE(stream->CreateControl(static_cast<int>(media), 0u), nullptr);
    }
    return *stream;
}

void StreamServerTest::SetUp()
{
    const std::string cfg = dir_.path() + "/cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    std::string xml = "<r>";
    for (const std::string &library : libraries_) {
        xml += "<lib>" + library + "</lib>";
    }
    std::ofstream(cfg + "/mediacontrol/library/library.xml") << xml + "</r>";
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(MediaInitialize("./"), 0);
    Media *media = IMedia::GetMedia(static_cast<int>(kSrvTestScriptType));
    ASSERT_NE(media, nullptr);
    script_ = static_cast<SrvTestStreamScript *>(media->Interfaces());
    Media *channels = IMedia::GetMedia(static_cast<int>(kSrvTestChannelScriptType));
    channels_ = channels != nullptr ? static_cast<SrvTestChannelScript *>(channels->Interfaces()) : nullptr;
    Media *devices = IMedia::GetMedia(static_cast<int>(kSrvTestDeviceScriptType));
    devices_ = devices != nullptr ? static_cast<SrvTestDeviceScript *>(devices->Interfaces()) : nullptr;
    ClearLines();
}

void StreamServerTest::TearDown()
{
    UninitializeOnServerTask();
}

void StreamServerTest::OnServer(const std::function<void()> &work)
{
    SyncCallback callback;
    callback.SetCallback(work);
    callback.Run();
}

} // namespace server_test
