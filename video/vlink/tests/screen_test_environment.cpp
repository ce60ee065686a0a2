// The screen tests' session bus with a screen saver on it, for the capture thread's away mode
// (the bus library keeps the address of its first connection, so it is one for the program).
#include <gtest/gtest.h>

#include "private_screensaver.h"

namespace {

class ScreenBusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(bus_.Start());
        ASSERT_TRUE(saver_.Start());
    }

private:
    vyra::test::PrivateBus bus_;
    vyra::test::ScreenSaverService saver_;
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new ScreenBusEnvironment);

}  // namespace
