#include "tsocket_fixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

int g_data[1024];

TEST(TsocketHandleMap, SizesMustBePowersOfTwoFrom2To1024)
{
    for (size_t bad : {0u, 1u, 3u, 1000u, 2048u}) {
        EXPECT_EQ(tsocket_handlemap_init(bad), nullptr) << bad;
    }
    for (size_t good : {2u, 64u, 1024u}) {
        TsocketHandleMap *m = tsocket_handlemap_init(good);
        ASSERT_NE(m, nullptr);
        tsocket_handlemap_uninit(m, nullptr);
    }
}

TEST(TsocketHandleMap, LowestFreeIdFirstAndFullMap)
{
    TsocketHandleMap *m = tsocket_handlemap_init(16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(tsocket_handlemap_malloc(m, &g_data[i]), i);
    }
    EXPECT_EQ(tsocket_handlemap_malloc(m, &g_data[16]), -1);
    // Freed in the order 9, 3, 12: handed out again as 3, 9, 12.
    for (int id : {9, 3, 12}) {
        EXPECT_EQ(tsocket_handlemap_free(m, id), &g_data[id]);
    }
    EXPECT_EQ(tsocket_handlemap_malloc(m, &g_data[100]), 3);
    EXPECT_EQ(tsocket_handlemap_malloc(m, &g_data[101]), 9);
    EXPECT_EQ(tsocket_handlemap_malloc(m, &g_data[102]), 12);
    EXPECT_EQ(tsocket_handlemap_malloc(m, &g_data[103]), -1);
    EXPECT_EQ(tsocket_handlemap_malloc(m, nullptr), -1);
    tsocket_handlemap_uninit(m, nullptr);
}

TEST(TsocketHandleMap, ReferencesKeepAnIdFromBeingFreed)
{
    TsocketHandleMap *m = tsocket_handlemap_init(4);
    int id = tsocket_handlemap_malloc(m, &g_data[1]);
    EXPECT_EQ(tsocket_handlemap_close_data(m, id), -1); // nothing opened
    EXPECT_EQ(tsocket_handlemap_open_data(m, id), &g_data[1]);
    EXPECT_EQ(tsocket_handlemap_free(m, id), nullptr);  // still open
    EXPECT_EQ(tsocket_handlemap_close_data(m, id), 0);
    EXPECT_EQ(tsocket_handlemap_free(m, id), &g_data[1]);
    EXPECT_EQ(tsocket_handlemap_open_data(m, id), nullptr); // free
    EXPECT_EQ(tsocket_handlemap_free(m, id), nullptr);
    EXPECT_EQ(tsocket_handlemap_open_data(m, 5), nullptr);  // another id in slot 1
    EXPECT_EQ(tsocket_handlemap_free(m, 7), nullptr);       // outside the map
    EXPECT_EQ(tsocket_handlemap_open_data(m, -1), nullptr);
    EXPECT_EQ(tsocket_handlemap_open_data(nullptr, 0), nullptr);
    tsocket_handlemap_uninit(m, nullptr);
}

std::vector<int> g_seen;
int g_closed = 0;

TEST(TsocketHandleMap, WalkAndCloseAtUninit)
{
    TsocketHandleMap *m = tsocket_handlemap_init(8);
    for (int i = 0; i < 5; ++i) {
        tsocket_handlemap_malloc(m, &g_data[i]);
    }
    tsocket_handlemap_free(m, 1);
    g_seen.clear();
    tsocket_handlemap_output_all_handle(m, [](int id, void *data) {
        EXPECT_EQ(data, &g_data[id]);
        g_seen.push_back(id);
    });
    EXPECT_EQ(g_seen, (std::vector<int>{0, 2, 3, 4}));
    g_closed = 0;
    tsocket_handlemap_uninit(m, [](void *data) { g_closed += data != nullptr ? 1 : 0; });
    EXPECT_EQ(g_closed, 4);
}

// Many threads taking and giving back ids: every id handed out is unique while held.
TEST(TsocketHandleMap, ConcurrentAllocation)
{
    TsocketHandleMap *m = tsocket_handlemap_init(64);
    std::atomic<int> owners[64] = {};
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                int id = tsocket_handlemap_malloc(m, &g_data[0]);
                if (id < 0) {
                    continue;
                }
                if (owners[id].fetch_add(1) != 0) {
                    clashes++;
                }
                owners[id].fetch_sub(1);
                tsocket_handlemap_free(m, id);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(clashes.load(), 0);
    // All ids are free again, and handed out lowest first.
    EXPECT_EQ(tsocket_handlemap_malloc(m, &g_data[0]), 0);
    EXPECT_EQ(tsocket_handlemap_malloc(m, &g_data[0]), 1);
    tsocket_handlemap_uninit(m, nullptr);
}

} // namespace
