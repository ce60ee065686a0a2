// The request history: nothing kept on this single-process platform, and the recorder itself
// (enabled directly) with its two rings, gates and print functions.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "media_server_internal.h"
#include "media_server_device_requests.h"
#include "media_server_history.h"
#include "media_server_stream.h"
#include "server_env.h"
#include "vyra_test_bytes.h"

using namespace server_test;

namespace {

// The tests compare whole printouts and cut rows out by this text's length, so it has to match the
// printed heading byte for byte.
const std::string kHeader =
    " No |      Time         |            Message Type           |         Caller       |          Params       \n";

std::string Counters()
{
    // Reads the live counters, so a message dispatched between the printout and this call would
    // make the two texts differ.
    return "msgNum: " + std::to_string(MediaSrvStatistics().msgNum.load()) +
           " lastMsgId: " + std::to_string(MediaSrvStatistics().lastMsgId.load()) + "\n";
}

// The history is shared by the whole process, so it is emptied on both sides of each test. Slot
// and detail numbers in the tests count from that empty state.
class History : public ::testing::Test {
protected:
    void SetUp() override { MediaSrvClearHistoryForTest(); }
    void TearDown() override
    {
        MediaSrvSetInitialized(false);
        MediaSrvClearHistoryForTest();
    }
    // Records a served request from caller with the given data.
    static void Record(uint32_t id, const std::vector<uint8_t> &data, const char *caller = "client")
    {
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.msgId = id;
        std::strncpy(msg.sendProcName, caller, sizeof(msg.sendProcName) - 1);
        // The block only borrows the caller's bytes for the length of the call. An empty vector
        // becomes a null pointer with length 0, like a request without payload.
        msg.data = data.empty() ? nullptr : const_cast<uint8_t *>(data.data());
        msg.dataLen = static_cast<uint32_t>(data.size());
        // The 0 stands for a request that succeeded, and the final true switches recording on. An
        // id without a handler makes at() throw.
        MediaSrvRecordMsg(&msg, MediaSrvMsgTable().at(id), 0, true);
    }
    static std::vector<uint8_t> Text(const std::string &text)
    {
        // The extra byte takes in the string's terminator.
        return std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1);
    }
    // Takes off the counter line and the heading. It suits a printed table only: the refusal text
    // has a single newline, and the unsigned result would wrap round.
    static size_t Rows(const std::string &printed) { return std::count(printed.begin(), printed.end(), '\n') - 2; }
};

} // namespace

TEST_F(History, NothingIsKeptOnThisPlatform)
{
    // Served requests through the real dispatcher.
    MediaSrvSetInitialized(true);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Request(GET_SERVER_VERSION, nullptr, 0).result, 0u);
    }
    ASSERT_EQ(Request(REQUEST_LAYOUT, "{}", 3).result, 0u);
    EXPECT_EQ(MediaSrvPrintMsg(10), Counters() + kHeader);
    EXPECT_EQ(MediaSrvPrintAllDetailMsg(), "");
    EXPECT_EQ(MediaSrvPrintDetailMsg(0), "");
    // Between 1 and 200 rows can be asked for, while detail positions count from 0, so there 0 is
    // accepted and 200 is refused.
    for (int bad : {0, 201, -1}) {
        EXPECT_EQ(MediaSrvPrintMsg(bad), Counters() + "invalid msg number!");
    }
    for (int bad : {200, -1}) {
        EXPECT_EQ(MediaSrvPrintDetailMsg(bad), "invalid msg number!");
    }
    // Neither a failed request nor one the catalogue does not keep is recorded when enabled.
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = HIDE_VIEW;
    MediaSrvRecordMsg(&msg, MediaSrvMsgTable().at(HIDE_VIEW), -1, true);
    msg.msgId = GET_SERVER_VERSION;
    MediaSrvRecordMsg(&msg, MediaSrvMsgTable().at(GET_SERVER_VERSION), 0, true);
    EXPECT_EQ(MediaSrvPrintMsg(10), Counters() + kHeader);
}

TEST_F(History, RingWrapsAfterTwoHundredRequests)
{
    // This makes 201 records for 200 slots. Writing starts at slot 1, so p199 lands in slot 0 and
    // p200 comes back to slot 1.
    for (int i = 0; i <= 200; ++i) {
        std::string caller = "p" + std::to_string(i);
        Record(MAXIMIZE_VIEW, {static_cast<uint8_t>(i), 0, 0, 0}, caller.c_str());
    }
    const std::string all = MediaSrvPrintMsg(200);
    EXPECT_EQ(Rows(all), 200u);
    // The first request went to slot 1, which the 201st overwrote.
    EXPECT_EQ(all.find(" p0 "), std::string::npos);
    const std::string newest = MediaSrvPrintMsg(1);
    ASSERT_EQ(Rows(newest), 1u);
    const std::string row = newest.substr((Counters() + kHeader).size());
    // The first column is the slot number and not a running row count.
    EXPECT_EQ(row.substr(0, 5), "   1 ");
    EXPECT_NE(row.find("MAXIMIZE_VIEW"), std::string::npos);
    EXPECT_NE(row.find(" p200 "), std::string::npos);
    // The catalogue formatter describes the request; no detail is kept.
    EXPECT_NE(row.find("viewId:0xc8"), std::string::npos);
    EXPECT_EQ(MediaSrvPrintAllDetailMsg(), "");
    // Printing walks backwards: slot 0 follows slot 1.
    const std::string two = MediaSrvPrintMsg(2);
    EXPECT_NE(two.find("\n   0 "), std::string::npos);
}

TEST_F(History, DetailsAreKeptForUnformattedRequestsThatFit)
{
    Record(REQUEST_LAYOUT, Text("{\"grid\":4}"));
    EXPECT_EQ(MediaSrvPrintDetailMsg(1), "{\"grid\":4}");
    std::string row = MediaSrvPrintMsg(1).substr((Counters() + kHeader).size());
    // For a request with a kept detail the last column gives its position, 1 for the first.
    EXPECT_EQ(row.substr(row.size() - 3), " 1\n") << row;
    std::string all = MediaSrvPrintAllDetailMsg();
    EXPECT_EQ(all.rfind("MediaMsgDetail:    1 ", 0), 0u) << all;
    EXPECT_NE(all.find("REQUEST_LAYOUT\n{\"grid\":4}"), std::string::npos);

    // 6144 bytes of payload: recorded with "NULL", no detail slot.
    std::vector<uint8_t> big(6144, 'a');
    big.back() = 0;
    Record(REQUEST_LAYOUT, big);
    row = MediaSrvPrintMsg(1).substr((Counters() + kHeader).size());
    EXPECT_EQ(row.substr(row.size() - 6), " NULL\n");
    // A payload that is too long uses up no position, so 2 is still free for the next one that
    // fits.
    EXPECT_EQ(MediaSrvPrintDetailMsg(2), "");
    // 6143 bytes still fit.
    std::vector<uint8_t> fits(6143, 'b');
    fits.back() = 0;
    Record(UPDATE_VIEW, fits);
    // One of the 6143 bytes is the terminator, which leaves 6142 characters of text.
    EXPECT_EQ(MediaSrvPrintDetailMsg(2), std::string(6142, 'b'));

    // A parameter request names its stream's type after the detail position.
    std::vector<uint8_t> param(12, 0);
    const uint32_t words[2] = {0x4010077, 0x1170000};
    std::memcpy(param.data(), words, 8);
    Record(STREAM_SET_PARAM, param);
    row = MediaSrvPrintMsg(1).substr((Counters() + kHeader).size());
    // The position is 3 because only two details were kept before it; the over-long request took
    // none.
    EXPECT_NE(row.find(" 3 " + MediaStreamTypeName(0x4280001) + "\n"), std::string::npos) << row;
    // The walk from the newest detail goes backwards through every kept one.
    all = MediaSrvPrintAllDetailMsg();
    // A smaller offset means printed earlier, so the positions have to come out as 3, 2, 1.
    EXPECT_LT(all.find("MediaMsgDetail:    3 "), all.find("MediaMsgDetail:    2 "));
    EXPECT_LT(all.find("MediaMsgDetail:    2 "), all.find("MediaMsgDetail:    1 "));
}

TEST_F(History, GatesKeepFrequentRequestsOut)
{
    struct Case {
        uint32_t id;
        std::vector<uint8_t> data;
        bool kept;
    };
    auto deviceControl = [](const std::string &json) {
        // The command text starts after eight leading bytes and needs a terminator of its own,
        // which is added after the JSON.
        std::vector<uint8_t> data(8, 0);
        vyra::test::Append(data, json);
        data.push_back(0);
        return data;
    };
    std::vector<uint8_t> codecParam(12, 0);
    const uint32_t codec[2] = {0x4010001, 0x2040000};
    std::memcpy(codecParam.data(), codec, 8);
    std::vector<uint8_t> otherParam = codecParam;
    const uint32_t device = 0x1170000;
    // Only the second word differs from codecParam, so the different outcome of the two cases
    // depends on that word alone.
    std::memcpy(otherParam.data() + 4, &device, 4);
    // Only a recognised frequent request is left out. Text that is not JSON, a cmd that is not a
    // string and a missing payload are all kept.
    const Case cases[] = {
        {DEVICE_CONTROL, deviceControl("{\"cmd\":\"updatePresentationSource\"}"), false},
        {DEVICE_CONTROL, deviceControl("{\"cmd\":\"other\"}"), true},
        {DEVICE_CONTROL, deviceControl("not json"), true},
        {DEVICE_CONTROL, deviceControl("{\"cmd\":5}"), true},
        {STREAM_SET_PARAM, codecParam, false},
        {STREAM_SET_PARAM, otherParam, true},
        {STREAM_SET_PARAM, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.data.size()));
        // Emptied for each case, so the row count below can only be 0 or 1.
        MediaSrvClearHistoryForTest();
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.msgId = c.id;
        msg.data = c.data.empty() ? nullptr : const_cast<uint8_t *>(c.data.data());
        msg.dataLen = static_cast<uint32_t>(c.data.size());
        MediaSrvRecordMsg(&msg, MediaSrvMsgTable().at(c.id), 0, true);
        EXPECT_EQ(Rows(MediaSrvPrintMsg(5)), c.kept ? 1u : 0u);
    }
}

TEST_F(History, DetailTextStaysInsideItsData)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    EXPECT_EQ(MediaSrvDetailText(&msg), "data is null");
    char text[4] = {'a', 'b', 'c', 'd'};
    msg.data = text;
    // No terminator follows the four letters, so this length is all that ends the text.
    msg.dataLen = 4;
    EXPECT_EQ(MediaSrvDetailText(&msg), "abcd");
    EXPECT_EQ(MediaSrvMsgDetailTable().size(), 14u);
    // The device command is described by the device requests' own detail text.
    EXPECT_EQ(MediaSrvMsgDetailTable().at(DEVICE_CONTROL), &MediaSrvDevCtrlDetailText);
}
