// The Wi-Fi Direct client loaded as the projection library loads it: the real library by name,
// both factory functions bound, driven through the interface only.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "fake_wpa_server.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"
#include "wifi_direct_client.h"

namespace {

struct Quiet : NotifyUser {
    int OnConnectionStatusChange(bool) override { return 0; }
};

TEST(WfdLoad, TheRealLibraryThroughItsFactory)
{
    p2ptest::FakeWpaServer server;
    ASSERT_TRUE(server.Ok());
    // The layer finds its control socket through the environment when none is named.
    ASSERT_EQ(setenv("VYRA_P2P_CTRL_PATH", server.Path().c_str(), 1), 0);
    void *lib = dlopen(DEVM_SERVER_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Create = IWifiDirectClient *(*)();
    using Delete = void (*)(IWifiDirectClient *);
    auto create = reinterpret_cast<Create>(dlsym(lib, "WifiDirectManagerCreate"));
    auto destroy = reinterpret_cast<Delete>(dlsym(lib, "WifiDirectManagerDelete"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    IWifiDirectClient *c = create();
    ASSERT_NE(c, nullptr);
    Quiet q;
    c->SetLogPath("/tmp/WifiDirect.log", 0);
    c->SetEventHandler(&q);
    ASSERT_TRUE(c->Start());
    ASSERT_TRUE(vyra::test::WaitFor([&] { return server.Count("P2P_FIND 10") == 1u; }, 30000));
    server.Push("P2P-DEVICE-FOUND 02:00:00:00:01:00 p2p_dev_addr=02:00:00:00:01:00 name='Room_12345678' new=1");
    ASSERT_TRUE(vyra::test::WaitFor([&] { return c->GetDiscoveredCodes().size() == 1u; }, 30000));
    EXPECT_EQ(c->MatchDevice("12345678").deviceId, "p2p:02:00:00:00:01:00");
    EXPECT_EQ(c->GetConnectedCode(), "");
    destroy(c);
    destroy(nullptr);
    EXPECT_EQ(dlclose(lib), 0);
    unsetenv("VYRA_P2P_CTRL_PATH");
}

}  // namespace
