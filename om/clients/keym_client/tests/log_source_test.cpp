// Each line of the client reaches the log service under the source file it was written in and
// its own line number (storm suppression and the module log tell lines apart by that pair).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_log_service.h"
#include "keym_test_util.h"
#include "vyra_om_keym_client.h"
#include "vyra_om_log_client.h"

namespace {

// The record of the client's log whose text is the given one, once it has arrived.
bool ArrivedWithText(uint16_t logType, const std::string &text, PLogInfo *out)
{
    return keymtest::WaitFor([&] {
        if (logType >= VYRA_OM_LOG_TYPE_MODULE_MIN) {
            (void)SendLogCacheToServer(); // module records travel in bulk
        }
        for (const PLogInfo &r : logtest::ArrivedRecords(logType)) {
            if (std::string(r.text, strnlen(r.text, sizeof(r.text))) == text) {
                *out = r;
                return true;
            }
        }
        return false;
    });
}

TEST(KeymLogSource, LinesCarryTheBaseNameOfTheirOwnSourceFile)
{
    keymtest::StartLogCapture();
    ASSERT_EQ(VyraOmKeymInit("tester"), 0u);
    const uint16_t logType = KeymLogType();

    // Written in keym_local.cpp and in keym_client.cpp.
    EXPECT_EQ(VyraOmKeymGetSecretDataLen(10, nullptr), 1u);
    ASSERT_EQ(VyraOmKeymInit("tester"), 0u);

    PLogInfo local{};
    PLogInfo client{};
    ASSERT_TRUE(ArrivedWithText(logType, "[keymClient] get secret failed, keyId is null", &local));
    ASSERT_TRUE(ArrivedWithText(logType, "already init", &client));
    EXPECT_STREQ(local.fileName, "keym_local.cpp");
    EXPECT_STREQ(client.fileName, "keym_client.cpp");
    EXPECT_GT(local.line, 0u);
    EXPECT_GT(client.line, 0u);

    while (KeymIsReadyInit() != 0u) {
        VyraOmKeymUnInit();
    }
}

}  // namespace
