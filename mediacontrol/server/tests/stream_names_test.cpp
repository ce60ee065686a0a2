// Stream-type names, creator records, the conference teardown and the stream status texts.
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

#include "media_server_internal.h"
#include "media_server_stream.h"
#include "server_env.h"
#include "stream_server.h"

using namespace server_test;

namespace {
// Checks the stream-type name table, the creator records kept for streams, the teardown by creator
// name and the printed status texts. The fixture empties the creator records before and after each
// of its tests, since the tests assert the exact size and order of that list. Streams made through
// Created also get a record; the tests then compare the records, the calls noted by the plug-in
// script, and the log lines. Clearing the script and the lines separates a test's setup from the
// step it checks.
class StreamNames : public StreamServerTest {
protected:
    void SetUp() override
    {
        StreamServerTest::SetUp();
        MediaClearStreamCreatorsForTest();
    }
    void TearDown() override
    {
        MediaClearStreamCreatorsForTest();
        StreamServerTest::TearDown();
    }
    uint32_t Created(uint32_t type, const std::string &creator)
    {
        // EXPECT is used because a fatal gtest assertion cannot stand in a function that returns a
        // value. A failed creation therefore still files a record, under whatever id is left here.
        uint32_t id = kNoStream;
        EXPECT_EQ(MediaCreateStream(type, id), 0);
        MediaRecordStreamCreator(id, creator);
        return id;
    }
};
} // namespace

TEST(StreamTypeNames, FortyRowsInTableOrderAndUnknown)
{
    const auto &table = MediaStreamTypeTable();
    ASSERT_EQ(table.size(), 40u);
    EXPECT_EQ(table[0], std::make_pair(0x4010000u, std::string("VIDEO_ENC")));
    // Rows do not follow the type value: 0x4190000 is 24 steps of 0x10000 after the first row but
    // sits at index 19, so an index cannot be computed from a type.
    EXPECT_EQ(table[19], std::make_pair(0x4190000u, std::string("UVC_TRANSPORT")));
    EXPECT_EQ(table[20], std::make_pair(0x41A0000u, std::string("LOCAL_DISPLAY")));
    EXPECT_EQ(table[29], std::make_pair(0x4220000u, std::string("VIDEO_TRANSPORT")));
    EXPECT_EQ(table[39], std::make_pair(0x4280000u, std::string("AUDIO_DEC_TRANSFER")));
    EXPECT_EQ(MediaStreamTypeName(0x4260000), "3RD_WIRELESS_TRANSPORT");
    EXPECT_EQ(MediaStreamTypeName(0x4170000), "SNPSHOT");
    // Zero, one step past 0x4280000, a known type with its lowest bit set, and a value with
    // another high byte: the lookup compares all 32 bits and masks nothing.
    for (uint32_t unknown : {0u, 0x4290000u, 0x4010001u, 0x1170000u}) {
        EXPECT_EQ(MediaStreamTypeName(unknown), "UNKNOWN") << Hex(unknown);
    }
}

TEST_F(StreamNames, CreatorListKeepsTheNewestThirtyThree)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < 40; ++i) {
        ids.push_back(Created(0x4010000, "proc" + std::to_string(i)));
    }
    auto creators = MediaStreamCreators();
    ASSERT_EQ(creators.size(), 33u);
    // 40 records less the 33 kept drops the seven oldest, ids[0] to ids[6], so ids[7] is now in
    // front.
    EXPECT_EQ(creators.front().first, ids[7]);
    EXPECT_EQ(creators.back().first, ids[39]);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the creation time after it varies.
    EXPECT_EQ(creators.back().second.rfind("proc39\t\tcreateTime: ", 0), 0u);
    // Asked from a thread of a diagnostic tool: the text is made on the server task.
    std::string text;
    // The join must come before text is read, because the thread writes it through a reference.
    std::thread([&text] { text = MediaPrintStreamInfo(); }).join();
    // The stream ids[0] still exists although its record was pushed out, so it is listed with "no
    // one" as creator.
    EXPECT_NE(text.find("\r\n---------------- [VIDEO_ENC] ----------------\r\nVIDEO_ENC                      : " +
                        Hex(ids[0]) + "\r\ncreator: no one\nStream Status: CREATE\r\ntest stream\r\nController: \n"),
              std::string::npos);
    EXPECT_NE(text.find(Hex(ids[39]) + "\r\ncreator: proc39\t\tcreateTime: "), std::string::npos);
    MediaEraseStreamCreator(ids[39]);
    EXPECT_EQ(MediaStreamCreators().back().first, ids[38]);
}

// Freeing needs both a matching creator and a conference type. Of the two live VyraUIConf streams,
// the encoder goes and the display stays because of its type.
TEST_F(StreamNames, ConferenceTeardownFreesOnlyTheConferenceTypes)
{
    uint32_t encoder = Created(0x4010000, "VyraUIConf");
    uint32_t display = Created(0x41a0000, "VyraUIConf");
    uint32_t foreign = Created(0x4020000, "VyraUILogin");
    uint32_t gone = Created(0x4070000, "VyraUIConf");
    ASSERT_EQ(MediaFreeStream(gone), 0);  // freed by another path: its record stays
    // A running stream lets the test see that the teardown stops it before releasing it.
    ASSERT_EQ(MediaStreamStart(encoder), 0);
    Script().Reset();
    ClearLines();

    MediaFreeStreamCreateByConf("VyraUIConfX");
    // This name does have a record, yet its stream stays too, so matching a recorded creator is
    // not enough by itself.
    MediaFreeStreamCreateByConf("VyraUILogin");
    EXPECT_TRUE(Script().Calls().empty());
    EXPECT_EQ(MediaStreamCreators().size(), 4u);

    MediaFreeStreamCreateByConf("VyraUIConf");
    EXPECT_EQ(Script().Calls(), (std::vector<std::string>{"stop " + Hex(encoder), "release " + Hex(encoder)}));
    EXPECT_TRUE(HasLine("MediaFreeStreamCreateByConf|free stream[" + Hex(encoder) + "] success!"));
    EXPECT_FALSE(HasLine("fail!"));
    EXPECT_EQ(IMediaStream::QueryStreamById(encoder), nullptr);
    EXPECT_NE(IMediaStream::QueryStreamById(display), nullptr);
    EXPECT_NE(IMediaStream::QueryStreamById(foreign), nullptr);
    std::vector<uint32_t> left;
    for (const auto &record : MediaStreamCreators()) {
        left.push_back(record.first);
    }
    // Only the encoder's record is removed, and the rest keep the order in which they were filed.
    EXPECT_EQ(left, (std::vector<uint32_t>{display, foreign, gone}));
}

TEST_F(StreamNames, StatusTextListsEveryControlOfTheChain)
{
    uint32_t running = kNoStream;
    ASSERT_EQ(MediaCreateStreamFromSource(kSrvTestDeviceType, 0x4010000, running), 0);
    ASSERT_EQ(MediaStreamStart(running), 0);
    uint32_t idle = kNoStream;
    ASSERT_EQ(MediaCreateStreamFromDeviceId(0x1170003, 0x4020000, idle), 0);
    auto controls = IMediaStream::QueryStreamById(running)->GetController();
    // Fatal, because both entries are indexed below.
    ASSERT_EQ(controls.size(), 2u);
    // The type name comes once, followed by one block for each control in chain order. Control ids
    // are read from the live stream, as they are not fixed values.
    const std::string expected = "VIDEO_ENC:\r\n"
                                 "\r\n---------------- [screen_in_test] ----------------\r\n"
                                 "Control Status: [Y] ControlId[" +
                                 Hex(controls[0]->GetControlId()) +
                                 "]\r\n"
                                 "test control screen_in_test\n"
                                 "\n"
                                 "\r\n---------------- [codec_test] ----------------\r\n"
                                 "Control Status: [Y] ControlId[" +
                                 Hex(controls[1]->GetControlId()) +
                                 "]\r\n"
                                 "test control codec_test\n"
                                 "\n";
    EXPECT_EQ(MediaPrintStreamStatusInfo(running), expected);
    auto idleControl = IMediaStream::QueryStreamById(idle)->GetController().at(0);
    EXPECT_EQ(MediaPrintStreamStatusInfo(idle), "VIDEO_DEC:\r\n\r\n---------------- [screen_in_test] ----------------\r\n"
                                                "Control Status: [N] ControlId[" +
                                                    Hex(idleControl->GetControlId()) +
                                                    "]\r\ntest control screen_in_test\n\n");
    // An unknown id yields an empty text, without even the type heading.
    EXPECT_EQ(MediaPrintStreamStatusInfo(0x14010033), "");
    std::string all = MediaPrintAllStreamStatusInfo();
    EXPECT_NE(all.find("\r\n---------------- [" + Hex(running) + "] ----------------\r\n" + expected), std::string::npos);
    EXPECT_LT(all.find(Hex(running)), all.find(Hex(idle)));  // table order: VIDEO_ENC before VIDEO_DEC
    std::string info = MediaPrintStreamInfo();
    EXPECT_NE(info.find("Stream Status: RUNNING\r\ntest stream\r\nController: [screen_in_test][codec_test]\n"),
              std::string::npos);
}

// Only the stream made from device 0x10d0001 prints a line; a plain stream and an unknown id are
// passed over without any log output.
TEST_F(StreamNames, ApplicationStreamPrintsItsApplication)
{
    uint32_t app = kNoStream;
    ASSERT_EQ(MediaCreateStreamFromDeviceId(0x10d0001, 0x4010000, app), 0);
    uint32_t plain = kNoStream;
    ASSERT_EQ(MediaCreateStream(0x4010000, plain), 0);
    ClearLines();
    MediaPrintAppStreamInfo(plain);
    MediaPrintAppStreamInfo(0x14010033);
    EXPECT_TRUE(Lines().empty());
    MediaPrintAppStreamInfo(app);
    EXPECT_TRUE(HasLine("MediaPrintAppStreamInfo|application stream " + Hex(app) +
                        ": [com.example.share][MainActivity][17]"));
}
