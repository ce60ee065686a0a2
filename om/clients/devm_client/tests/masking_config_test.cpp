// Masking of IPv4 addresses for logs and the software-language write through the
// configuration client to a configuration service task on the real bus.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devm_test_util.h"
#include "vyra_om_config_client.h"

using namespace devmtest;

namespace {

// Adds nothing to the base; it gives these tests their own suite name with the clean log capture
// that the counts below rely on.
class Masking : public DevmTest {};

TEST_F(Masking, AddressesKeepOnlyTheFirstAndLastField)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"10.1.2.3", "10.**.**.3"},
        {"192.168.100.254", "192.**.**.254"},
        {"10.1.2", "(invalid IPv4)"},
        {"", "(invalid IPv4)"},
        {"fe80::1", "(invalid IPv4)"},
    };
    for (const Case &c : cases) {
        char out[64];
        // Filled with non-zero bytes so that the terminator has to come from the call itself.
        std::memset(out, 'Z', sizeof(out));
        MaskIpv4Address(c.in, out, sizeof(out));
        EXPECT_STREQ(c.out, out) << c.in;
    }
}

TEST_F(Masking, MissingArgumentsWriteNothingAndShortRoomIsLogged)
{
    char out[8];
    std::memset(out, 'Z', sizeof(out));
    MaskIpv4Address(nullptr, out, sizeof(out));
    MaskIpv4Address("10.1.2.3", nullptr, 16);
    // Checked before the third call, which does change the buffer.
    EXPECT_EQ(std::string(8, 'Z'), std::string(out, 8));
    MaskIpv4Address("10.1.2.3", out, sizeof(out)); // "10.**.**.3" needs 11 bytes
    // A count of exactly one also shows that the two calls with missing arguments did not log this
    // line.
    EXPECT_EQ(1, LogCount("sprintf_s failed, ret:"));
    EXPECT_EQ('\0', out[0]);
}

struct StoredItem {
    std::string key;
    std::string value;
};

std::mutex g_cfgMu;
std::vector<StoredItem> g_stored;
std::atomic<uint32_t> g_status{0};

// Runs on the fake task's thread. It records string writes of the expected size, taking key and
// value by their stored lengths, and answers every message with the current status. A write is
// recorded even when the status then refuses it.
void ConfigService(TagMsgBlock *msg)
{
    if (msg->msgId == VYRA_OM_CONFIG_STRINGSET && msg->dataLen == sizeof(tagVyraOmConfigVal)) {
        const auto *item = static_cast<const tagVyraOmConfigVal *>(msg->data);
        std::lock_guard<std::mutex> g(g_cfgMu);
        g_stored.push_back({std::string(item->key, item->keyLen), std::string(item->value.data, item->value.len)});
    }
    uint32_t status = g_status.load();
    (void)OsMsgSynSendResp(msg, &status, sizeof(status));
}

class Language : public DevmTest {
protected:
    void SetUp() override
    {
        // The base has to run first, as it stops the client and starts the log capture.
        DevmTest::SetUp();
        std::lock_guard<std::mutex> g(g_cfgMu);
        g_stored.clear();
        g_status = 0;
    }
    std::vector<StoredItem> Stored()
    {
        std::lock_guard<std::mutex> g(g_cfgMu);
        return g_stored;
    }
};

// Ignores letter case but not length, so "Ab" matches "aB" and not "abc".
bool SameKey(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

TEST_F(Language, ValuesBelowThreeAreWrittenAndThreeIsRefused)
{
    // Has to exist before the first write, since it receives and answers the request; it leaves
    // the bus when the test body ends.
    FakeTask service("MSG_TASK", ConfigService);
    struct Case {
        int32_t language;
        uint32_t result;
        const char *written; // null: nothing reaches the service
    } cases[] = {
        {0, 0, "0"}, {2, 0, "2"}, {-1, 0, "-1"}, {3, 1, nullptr}, {7, 1, nullptr},
    };
    for (const Case &c : cases) {
        // Items pile up over the loop, so each case compares with the count just before its own
        // call.
        size_t before = Stored().size();
        EXPECT_EQ(c.result, VyraOmDevmSetSoftwareLanguage(c.language)) << c.language;
        auto stored = Stored();
        if (c.written == nullptr) {
            EXPECT_EQ(before, stored.size()) << c.language;
            // The value is part of the searched text, so the lines for 3 and 7 are counted
            // separately.
            EXPECT_EQ(1, LogCount("language " + std::to_string(c.language) + " is not valid"));
        } else {
            ASSERT_EQ(before + 1u, stored.size()) << c.language;
            EXPECT_TRUE(SameKey(DEVM_LANGUAGE_KEY, stored.back().key)) << stored.back().key;
            EXPECT_EQ(c.written, stored.back().value);
        }
    }
}

TEST_F(Language, ServiceRefusalIsReturnedAndLogged)
{
    FakeTask service("MSG_TASK", ConfigService);
    // Atomic because the service thread reads it while answering; the client should hand back this
    // same 10.
    g_status = 10;
    EXPECT_EQ(10u, VyraOmDevmSetSoftwareLanguage(1));
    EXPECT_EQ(1, LogCount("Set item to config failed, ret:10."));
    // A key the configuration item cannot hold never reaches the service.
    size_t before = Stored().size();
    EXPECT_NE(0u, DevmClientSaveIntConfig(std::string(200, 'k').c_str(), 1));
    EXPECT_EQ(1, LogCount("Set item to key of config failed"));
    // An unchanged count shows that the long key failed inside the client, before anything was
    // sent.
    EXPECT_EQ(before, Stored().size());
}

} // namespace
