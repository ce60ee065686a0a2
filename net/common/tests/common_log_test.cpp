/*
 * Registers a sink that collects lines in a shared list, then checks what reaches it before,
 * during and after registration. The list is cleared first, and the test unregisters the sink
 * before it ends.
 */
#include "vyra_common.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> &Lines()
{
    // Never deleted, so the list outlives the destruction of static objects.
    static auto *lines = new std::vector<std::string>();
    return *lines;
}
void Sink(const char *text) { Lines().push_back(text); }

TEST(CommonLog, RegisteredFunctionReceivesFormattedTextCutAt511)
{
    Lines().clear();
    CommonBlankPrint("dropped %d", 1); // no function yet
    EXPECT_EQ(VYRA_CommonRegisterLog(Sink), &Sink);
    EXPECT_EQ(g_commonLogFunc, &Sink);
    CommonBlankPrint("value=%d name=%s", 7, "x");
    CommonBlankPrint("%s", std::string(600, 'q').c_str());
    EXPECT_EQ(VYRA_CommonRegisterLog(nullptr), nullptr);
    CommonBlankPrint("after unregister");
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0], "value=7 name=x");
    EXPECT_EQ(Lines()[1], std::string(511, 'q'));
}

} // namespace
