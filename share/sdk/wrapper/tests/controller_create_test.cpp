// Create: which handlers the controller takes, the application record's limits, and what a
// handler that was refused still receives (nothing).
#include <gtest/gtest.h>

#include "controller_env.h"

namespace {

using namespace sdktest;

// An event sink that is not a share event handler.
class OtherSink : public IEventHandler {};

TEST(ControllerCreate, TakesOnlyAShareEventHandler)
{
    ShareServiceController &c = Controller();
    EXPECT_EQ(&c, ShareServiceController::GetInstance());
    EXPECT_EQ(c.GetInterfaceVersion(), "v1.0.0");
    EXPECT_TRUE(c.IsAvailable());
    AppInfo app{"app", "extra"};

    static OtherSink other;
    EXPECT_EQ(c.Create(app, &other), CORVALINK_INVALID_ARGUMENT);
    c.NotifyCallback(4, 0, 0, nullptr);
    EXPECT_TRUE(Recorder().Take().empty()) << "a refused handler leaves none stored";

    EXPECT_EQ(c.Create(app, nullptr), CORVALINK_INVALID_ARGUMENT);
    c.NotifyCallback(4, 0, 0, nullptr);
    EXPECT_TRUE(Recorder().Take().empty());

    // The handler is stored before the record's lengths are checked.
    const struct {
        std::string id;
        std::string extra;
    } bad[] = {
        {"", "e"}, {std::string(128, 'a'), "e"}, {"a", ""}, {"a", std::string(129, 'e')},
    };
    for (const auto &b : bad) {
        AppInfo info{b.id, b.extra};
        EXPECT_EQ(c.Create(info, &Recorder()), CORVALINK_LENGTH_ERROR) << b.id.size() << " " << b.extra.size();
        c.NotifyCallback(4, 0, 0, nullptr);
        EXPECT_EQ(Recorder().Take(), std::vector<std::string>{"OnSharePlayResult"});
    }
    AppInfo longest{std::string(127, 'a'), std::string(128, 'e')};
    int again = c.Create(longest, &Recorder());
    EXPECT_TRUE(again == CORVALINK_SUCCESS || again == CORVALINK_LIBRARY_REFUSED) << again;
    EXPECT_TRUE(CreateResult() == CORVALINK_SUCCESS || CreateResult() == CORVALINK_LIBRARY_REFUSED);
    Recorder().Take();
}

}  // namespace
