// A user's loss history and its 20-second summary: the entries of seconds with loss by kind,
// no line without loss or for an "rdc" user, the threshold of the application type, the summary
// at the twentieth second and at the user's release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.h"
#include "mediapro_toolkit_internal.h"
#include "stream/strm_model.h"
#include "stream/strm_stats.h"
#include "vyra_mediaprocess_server.h"

namespace {

class StrmStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
    }
    void TearDown() override
    {
        StrmResetForTest();
        MediaProLogSetTapForTest(nullptr);
    }
};

TEST_F(StrmStatsTest, TheLossSummaryNamesEachSecondWithLoss)
{
    struct Loss {
        uint32_t second; // 1..20
        float recv;
        float send;
    };
    struct Row {
        const char *name;
        uint32_t app;
        std::vector<Loss> losses;
        const char *line; // the video session's, "" for none
        uint32_t lossThreshold;
        bool over;
    };
    const std::vector<Row> rows = {
        {"one second", STRM_APP_BYOM, {{3, 12.5f, 0}}, "[loss] user:byom video latest 20 seconds loss:3[R:12.5%]", 0, true},
        {"no loss", STRM_APP_BYOM, {}, "", 0, false},
        {"rdc", STRM_APP_RDC, {{3, 12.5f, 0}}, "", 0, false},
        {"both kinds", STRM_APP_SCREEN, {{5, 1.0f, 2.0f}, {7, 0, 3.0f}},
         "[loss] user:screen video latest 20 seconds loss:5[R:1.0% S:2.0%]7[S:3.0%]", 3, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        mptest::ClearEngineLog();
        uint32_t id = 0;
        ASSERT_EQ(StreamInitStrmUser(row.app, &id), 0u);
        MediaProcessLogThreshold th{row.lossThreshold, 0, 0};
        ASSERT_EQ(MediaProcessSetLogPrintThreshold(row.app, &th), 0u);
        StrmLock guard;
        StrmUser *user = StrmGetUser(id);
        ASSERT_NE(user, nullptr);
        for (const Loss &l : row.losses) {
            user->lossHistory[MEDIAPROCESS_MEDIA_VIDEO][l.second - 1].recvLossPercent = l.recv;
            user->lossHistory[MEDIAPROCESS_MEDIA_VIDEO][l.second - 1].sendLossPercent = l.send;
        }
        user->lossSeconds = 19;
        if (row.app != STRM_APP_RDC) {
            char line[512];
            bool over = !row.over;
            user->lossSeconds = 20;
            const size_t n = StrmLossSummaryLine(user, MEDIAPROCESS_MEDIA_VIDEO, line, sizeof(line), &over);
            EXPECT_EQ(n != 0, row.line[0] != '\0');
            EXPECT_EQ(over, row.over);
            user->lossSeconds = 19;
        }
        // The twentieth second (no stream: nothing lost in it) ends the window.
        StrmStatSecond(user);
        EXPECT_EQ(user->lossSeconds, 0u);
        EXPECT_EQ(mptest::EngineLogged("[loss] "), row.line[0] != '\0' ? 1u : 0u);
        if (row.line[0] != '\0') {
            EXPECT_EQ(mptest::EngineLogged(row.line), 1u);
        }
        EXPECT_EQ(mptest::EngineLogged("audio latest"), 0u);
        StrmResetForTest();
    }

    // The release writes what the window holds so far.
    mptest::ClearEngineLog();
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_CONF, &id), 0u);
    {
        StrmLock guard;
        StrmUser *user = StrmGetUser(id);
        user->lossHistory[MEDIAPROCESS_MEDIA_AUX][1].recvLossPercent = 50.0f;
        user->lossSeconds = 4;
    }
    ASSERT_EQ(StreamDeInitStrmUser(id), 0u);
    EXPECT_EQ(mptest::EngineLogged("[loss] user:conf aux latest 4 seconds loss:2[R:50.0%]"), 1u);
}

} // namespace
