// The catalogue's served rows: every row of the reactions, layout, platform, version, history
// and statistics requests has its handler, and so has every other row: all 101 are served.
#include <gtest/gtest.h>
#include <set>

#include "media_server_internal.h"

TEST(CatalogueRows, EveryRowIsServed)
{
    const std::set<uint32_t> built = {
        PROC_START, PROC_EXIT, SERVICE_STATE_SYNC, NOTIFY_CALL_START, NOTIFY_CALL_END,
        GET_SCREEN_INFO, GET_TRIPLE_SCREEN_INFO, GET_TRIPLE_AVAILABLE_MODE_INFO, SET_VIEW_ATTRIBUTE,
        SET_TRIPLE_SCREEN_VIEW, HIDE_VIEW, RETURN_APPLICATION_VIEW, RETURN_HOME_VIEW, MAXIMIZE_VIEW,
        REQUEST_LAYOUT, CANCEL_LAYOUT, CLEAR_ATTR, REPLACE_STRM, UPDATE_LAYOUT, SWITCH_PIP_VIEW, UPDATE_VIEW,
        CAN_SWITCH, SWITCH, CLONE, GET_AVAILABLE_INFO, SET_LAYOUT_POLICY, OPEN_APPLICATION,
        LAYOUT_TIMER_TIME_OUT, OUTPUT_POLICY, SET_SURFACE_VIEW_INFO, ACTIVITY_STATUS,
        GET_BUFFER_QUEUE_FROM_DEVICE, FREEZE_SHARE_APP, STREAM_SET_PARAMETERS, SET_ANDROID_CONTEXT,
        SET_ANDROID_PROJECTION, GET_SERVER_VERSION, GET_PLATFORM_VERSION, CHR_STREAM_GET_PARAM,
        CHR_DEVICE_GET_PARAM,
    };
    // Every row is served now: nothing is left to come.
    const std::set<uint32_t> toCome = {};
    EXPECT_EQ(built.size(), 40u);
    EXPECT_TRUE(toCome.empty());
    const auto &table = MediaSrvMsgTable();
    for (uint32_t id : built) {
        SCOPED_TRACE(id);
        auto found = table.find(id);
        ASSERT_NE(found, table.end());
        EXPECT_NE(found->second.handler, nullptr);
    }
    std::set<uint32_t> ids;
    for (const MediaSrvMsgInfo &row : MediaSrvCatalogue()) {
        ids.insert(row.msgId);
        EXPECT_EQ(table.count(row.msgId) == 0, toCome.count(row.msgId) == 1) << row.name;
    }
    EXPECT_EQ(ids.size(), 101u);
    EXPECT_EQ(table.size() + toCome.size(), 101u);
}
