// The landed client library's layer against the real service and the real engine, in a process
// of their own: the real engine started from the shipped configuration becomes ready, the layer
// finds the service, connects, replays its subscriptions, is told of the service's start once,
// and an output-device change raised by the engine comes back to its callback.
//
// The start reaches a subscriber once per session from whichever source comes first: the
// service's text answering the subscription, or the layer's own notice on a connection (a u32
// holding 0) when the subscription is already in its history. Which one wins depends on the
// order of the connection acknowledgements and the caller's subscription, so the start is taken
// in either form; only its count and, for the text, its wording are fixed.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "service_env.h"
#include "service_tasks.h"
#include "vyra_audio_api.h"
#include "vyra_test_paths.h"

namespace audsvc {
namespace {

struct Seen {
    std::mutex mu;
    std::vector<std::string> starts;
    std::atomic<uint32_t> defaultPort{0};
};
Seen &S()
{
    static Seen *s = new Seen;
    return *s;
}

// The text is read up to its NUL: the layer's own notice (a u32 0) reads as an empty text.
void OnStart(uint32_t, uint32_t, void *data)
{
    std::lock_guard<std::mutex> lock(S().mu);
    if (data == nullptr) {
        S().starts.emplace_back("(null)");
        return;
    }
    S().starts.emplace_back(static_cast<const char *>(data), strnlen(static_cast<const char *>(data), 16));
}

std::vector<std::string> Starts()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().starts;
}

void OnDefaultOut(uint32_t, uint32_t, void *data)
{
    if (data != nullptr) {
        uint32_t port = 0;
        memcpy(&port, data, sizeof(port));
        S().defaultPort.store(port);
    }
}

enum class StartSubscribed { kAfterConnection, kBeforeConnection };

void ClientAgainstRealService(StartSubscribed when)
{
    BootService(vyra_test_path(REAL_ENGINE));
    ASSERT_EQ(AudGetServerInitStatus(), 1u);
    // The engine answered the service's readiness check: without its HAL libraries, found beside
    // it, its control task never starts and every check runs out.
    EXPECT_TRUE(TraceHas("[Audio]engine service ready"));
    EXPECT_EQ(AudSvcSetupRetryCount(), 0u);
    // The set-up's engine calls from the control thread, before it runs its task loop, are taken
    // by the engine: the soft type comes back instead of a refusal and a wait for its answer.
    EXPECT_TRUE(TraceHas("IAEControl GetSoftType OK"));
    void *api = dlopen(vyra_test_path(AUDIO_API), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(api, nullptr) << dlerror();
    auto init = reinterpret_cast<decltype(&VyraAudioClientInit)>(dlsym(api, "VyraAudioClientInit"));
    auto ready = reinterpret_cast<decltype(&VyraAudioCheckReady)>(dlsym(api, "VyraAudioCheckReady"));
    auto subscribe = reinterpret_cast<decltype(&VyraAudioSubscribeEvent)>(dlsym(api, "VyraAudioSubscribeEvent"));
    ASSERT_TRUE(init && ready && subscribe);
    ASSERT_EQ(init(), 0u);
    bool earlyStart = false;
    if (when == StartSubscribed::kBeforeConnection) {
        // Kept in the layer's history and sent on the connection. Still unconnected after the
        // call, the layer reads the history only after it was written.
        ASSERT_EQ(subscribe(EVENT_AUD_SER_START, 1, OnStart, 0), 0u);
        earlyStart = ready() == 0u;
    }
    ASSERT_TRUE(vyra::test::WaitFor([&] { return ready() == 1u; }, 120000));
    ASSERT_EQ(subscribe(EVENT_OUT_DEVICE_DEFAULT_CHANGE, 1, OnDefaultOut, 0), 0u);
    if (when == StartSubscribed::kAfterConnection) {
        ASSERT_EQ(subscribe(EVENT_AUD_SER_START, 1, OnStart, 0), 0u);
    }
    ASSERT_TRUE(vyra::test::WaitFor([] { return !Starts().empty(); }, 120000));
    // The service took the start subscription and, being up, answered it.
    EXPECT_TRUE(vyra::test::WaitFor([] { return TraceHas("ID[0x5] sub[1]"); }, 120000));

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
    // The service's start answer went out before the device change and through the same queue:
    // whatever start reached the layer has been delivered or dropped by now, and it came once.
    const std::vector<std::string> starts = Starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0] == "AUDIO START OK." || starts[0].empty()) << starts[0];
    if (earlyStart) {
        // Subscribed before the session: the layer's own notice comes first.
        EXPECT_EQ(starts[0], "");
    }
}

}  // namespace

TEST(LayerClientFresh, TheClientLayerAgainstTheRealServiceAndEngine)
{
    AUDSVC_FRESH(ClientAgainstRealService(StartSubscribed::kAfterConnection));
}

TEST(LayerClientFresh, AStartSubscribedBeforeTheConnectionIsNotifiedOnce)
{
    AUDSVC_FRESH(ClientAgainstRealService(StartSubscribed::kBeforeConnection));
}

}  // namespace audsvc
