// The landed client library's layer against the real service and the real engine, in a process
// of their own: the layer finds the service, connects, replays its subscriptions, gets the start
// text, and an output-device change raised by the engine comes back to its callback.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "service_env.h"
#include "service_tasks.h"
#include "vyra_audio_api.h"
#include "vyra_test_paths.h"

namespace audsvc {
namespace {

struct Seen {
    std::mutex mu;
    std::string start;
    std::atomic<uint32_t> defaultPort{0};
};
Seen &S()
{
    static Seen *s = new Seen;
    return *s;
}

void OnStart(uint32_t, uint32_t, void *data)
{
    if (data != nullptr) {
        std::lock_guard<std::mutex> lock(S().mu);
        S().start.assign(static_cast<const char *>(data), strnlen(static_cast<const char *>(data), 16));
    }
}

std::string StartText()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().start;
}

void OnDefaultOut(uint32_t, uint32_t, void *data)
{
    if (data != nullptr) {
        uint32_t port = 0;
        memcpy(&port, data, sizeof(port));
        S().defaultPort.store(port);
    }
}

void ClientAgainstRealService()
{
    BootService(vyra_test_path(REAL_ENGINE));
    ASSERT_EQ(AudGetServerInitStatus(), 1u);
    void *api = dlopen(vyra_test_path(AUDIO_API), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(api, nullptr) << dlerror();
    auto init = reinterpret_cast<decltype(&VyraAudioClientInit)>(dlsym(api, "VyraAudioClientInit"));
    auto ready = reinterpret_cast<decltype(&VyraAudioCheckReady)>(dlsym(api, "VyraAudioCheckReady"));
    auto subscribe = reinterpret_cast<decltype(&VyraAudioSubscribeEvent)>(dlsym(api, "VyraAudioSubscribeEvent"));
    ASSERT_TRUE(init && ready && subscribe);
    ASSERT_EQ(init(), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return ready() == 1u; }, 120000));
    // Subscribed once connected: the service answers the start subscription with its text.
    ASSERT_EQ(subscribe(EVENT_OUT_DEVICE_DEFAULT_CHANGE, 1, OnDefaultOut, 0), 0u);
    ASSERT_EQ(subscribe(EVENT_AUD_SER_START, 1, OnStart, 0), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return !StartText().empty(); }, 120000));
    EXPECT_EQ(StartText(), "AUDIO START OK.");

    void *engine = dlopen(vyra_test_path(REAL_ENGINE), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(engine, nullptr);
    auto raise = reinterpret_cast<void (*)(const IAEEvent *)>(dlsym(engine, "IAEOnEvent"));
    ASSERT_NE(raise, nullptr);
    // The subscription travels through the layer's own task first: the change is raised until
    // it has reached the service.
    const uint32_t port = 0x2A;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            uint32_t block = port;
            IAEEvent e{};
            e.type = 7;
            e.subType = EVENT_OUT_DEVICE_DEFAULT_CHANGE;
            e.data = &block;
            e.dataLen = sizeof(block);
            raise(&e);
            return vyra::test::WaitFor([&] { return S().defaultPort.load() == port; }, 200);
        },
        120000));
}

TEST(LayerClientFresh, TheClientLayerAgainstTheRealServiceAndEngine)
{
    AUDSVC_FRESH(ClientAgainstRealService());
}

}  // namespace
}  // namespace audsvc
