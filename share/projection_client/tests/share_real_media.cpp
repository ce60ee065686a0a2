// The share tests' media-control service: the real server with the test module, reached through
// the real media-control client, with one screen listed (the share's video comes from it).
#include <mutex>
#include <string>

#include "media_real_server.h"
#include "projection_env.h"
#include "share_test_support.h"

namespace sharetest {
namespace {

const ::testing::Environment *const g_server =
    ::testing::AddGlobalTestEnvironment(new projtest::realmedia::Environment(PROJECTION_PROC_NAME));

constexpr uint32_t kScreenDevice = 0x1170001u;

std::mutex g_lock;
projtest::realmedia::Record g_record;

}  // namespace

void ShareMediaReset()
{
    projtest::realmedia::Script(nullptr, 0, 2222u);
    projtest::realmedia::SetScreens("{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":" + std::to_string(kScreenDevice) +
                                    ",\"linkState\":1,\"posX\":0,\"posY\":0,\"resolution\":{\"width\":1920,"
                                    "\"height\":1080},\"fps\":60,\"screenId\":0}]}");
    std::lock_guard<std::mutex> guard(g_lock);
    (void)projtest::realmedia::TakeCalls();
    g_record = projtest::realmedia::Record();
}

size_t ShareMediaVideoStreamsCreated()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_record.Add(projtest::realmedia::TakeCalls());
    return g_record.Count("create 0x4010000 ");
}

}  // namespace sharetest
