// The cast client list as the device sends it, in pages that accumulate until one says the list
// is complete, and as the controller's GetCastClientAuthList copies it from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "corvalink_callback.h"
#include "recording_handler.h"

namespace {

using namespace sdktest;

std::string Page(int status, std::initializer_list<uint32_t> ids)
{
    std::string clients;
    for (uint32_t id : ids) {
        if (!clients.empty()) {
            clients += ",";
        }
        clients += "{\"clientID\":" + std::to_string(id) + ",\"clientName\":\"pc" + std::to_string(id) +
                   "\",\"clientType\":1,\"castAuthValue\":5,\"serviceStatus\":4}";
    }
    return "{\"count\":" + std::to_string(ids.size()) + ",\"status\":" + std::to_string(status) + ",\"clients\":[" +
           clients + "]}";
}

class CastList : public ::testing::Test {
protected:
    std::vector<std::string> Send(const std::string &text)
    {
        translator.Dispatch(308, static_cast<uint32_t>(text.size()), 0, text.c_str(), &handler);
        return handler.Take();
    }
    std::vector<uint32_t> Ids()
    {
        std::vector<uint32_t> ids;
        for (const auto &c : handler.lastClients) {
            ids.push_back(c.clientID);
        }
        return ids;
    }

    CorvalinkCallBack translator;
    RecordingHandler handler;
};

TEST_F(CastList, PagesAccumulateUntilTheListIsComplete)
{
    EXPECT_TRUE(Send(Page(0, {1, 2})).empty());
    EXPECT_EQ(Send(Page(1, {3})), std::vector<std::string>{"OnCastClientAuthListChangeNotify 3"});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(handler.lastClients[0].clientName, "pc1");
    EXPECT_EQ(translator.CastClients().size(), 3u);
    // The next message starts a fresh list.
    EXPECT_EQ(Send(Page(1, {9})), std::vector<std::string>{"OnCastClientAuthListChangeNotify 1"});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{9}));
}

TEST_F(CastList, BrokenMessagesKeepTheList)
{
    Send(Page(1, {4, 5}));
    // Not JSON after a complete list: the old list is told again.
    EXPECT_EQ(Send("not json"), std::vector<std::string>{"OnCastClientAuthListChangeNotify 2"});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{4, 5}));
    // A page without a status clears the list (it follows a complete one) and completes nothing.
    EXPECT_EQ(Send("{\"count\":1}"), std::vector<std::string>{"OnCastClientAuthListChangeNotify 0"});
    // An element without its name is skipped; the others stay.
    const std::string partial = "{\"count\":2,\"status\":1,\"clients\":[{\"clientID\":1},"
                                "{\"clientID\":2,\"clientName\":\"b\",\"clientType\":0,\"castAuthValue\":1,"
                                "\"serviceStatus\":0}]}";
    EXPECT_EQ(Send(partial), std::vector<std::string>{"OnCastClientAuthListChangeNotify 1"});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2}));
    // A name longer than the 256-byte buffer keeps what fits.
    const std::string longName = "{\"count\":1,\"status\":1,\"clients\":[{\"clientID\":3,\"clientName\":\"" +
                                 std::string(300, 'n') +
                                 "\",\"clientType\":0,\"castAuthValue\":1,\"serviceStatus\":0}]}";
    Send(longName);
    ASSERT_EQ(handler.lastClients.size(), 1u);
    EXPECT_EQ(handler.lastClients[0].clientName.size(), 255u);
    // The length given is the one read: the text beyond it is not part of the message.
    const std::string page = Page(1, {6});
    const std::string padded = page + "garbage";
    translator.Dispatch(308, static_cast<uint32_t>(page.size()), 0, padded.c_str(), &handler);
    EXPECT_EQ(handler.Take(), std::vector<std::string>{"OnCastClientAuthListChangeNotify 1"});
}

// Device texts with numbers out of range, fractions, wrong types or deep nesting: refused like
// any broken page, never ending the program (the device sends them through the projection
// library, so they are outside input).
TEST_F(CastList, HostileDeviceTextsAreRefusedNotFatal)
{
    const std::string huge = "18446744073709551615";
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    auto client = [](const std::string &id, const std::string &type) {
        return "{\"count\":1,\"status\":1,\"clients\":[{\"clientID\":" + id + ",\"clientName\":\"x\",\"clientType\":" +
               type + ",\"castAuthValue\":1,\"serviceStatus\":0}]}";
    };
    struct Row {
        uint32_t event;
        std::string text;
        std::vector<std::string> calls;
    } rows[] = {
        {308, "{\"count\":1,\"status\":" + huge + ",\"clients\":[]}", {"OnCastClientAuthListChangeNotify 0"}},
        {308, "{\"count\":1,\"status\":1e19,\"clients\":[]}", {"OnCastClientAuthListChangeNotify 0"}},
        {308, client(huge, "1"), {"OnCastClientAuthListChangeNotify 0"}},
        {308, client("-1", "1"), {"OnCastClientAuthListChangeNotify 0"}},
        {308, client("7", "1e19"), {"OnCastClientAuthListChangeNotify 0"}},
        {308, client("7", "2.5"), {"OnCastClientAuthListChangeNotify 0"}},
        {308, client("7", "\"1\""), {"OnCastClientAuthListChangeNotify 0"}},
        {308, deep, {"OnCastClientAuthListChangeNotify 0"}},
        {308, client("7", "1"), {"OnCastClientAuthListChangeNotify 1"}},
        // A failed diagnosis page is delivered empty and not final.
        {313, "{\"count\":" + huge + ",\"isFinal\":true,\"list\":[]}", {"OnDiagnosisResultNotify 0 0"}},
        {313, "{\"count\":1e19,\"isFinal\":true,\"list\":[]}", {"OnDiagnosisResultNotify 0 0"}},
        {313, deep, {"OnDiagnosisResultNotify 0 0"}},
        // A verify-code answer without a usable code is not delivered.
        {314, "{\"errCode\":" + huge + "}", {}},
        {314, "{\"errCode\":-1e300}", {}},
        {314, deep, {}},
    };
    for (const Row &r : rows) {
        const uint32_t len = static_cast<uint32_t>(r.text.size());
        translator.Dispatch(r.event, r.event == 308 ? len : 0, r.event == 308 ? 0 : len, r.text.c_str(), &handler);
        EXPECT_EQ(r.calls, handler.Take()) << r.event << " " << r.text.substr(0, 80);
    }
}

TEST_F(CastList, CopiesWhileTheNotificationThreadChangesIt)
{
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            std::vector<ShareAppCastClientInfo> copy = translator.CastClients();
            for (const auto &c : copy) {
                ASSERT_EQ(c.clientName, "pc" + std::to_string(c.clientID));
            }
        }
    });
    for (int i = 0; i < 300; ++i) {
        Send(Page(i % 3 == 2 ? 1 : 0, {static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1)}));
    }
    stop.store(true);
    reader.join();
}

}  // namespace
