// The library trace: level and sink-kind checks, what reaches a sink, and the line prefixes.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "vlink_log.h"
#include "vyra_video_vlink.h"

namespace {

std::mutex g_traceMutex;
std::vector<std::pair<int, std::string>> g_traceLines;

void TraceTestSink(int level, const char *text)
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_traceLines.emplace_back(level, text);
}

std::vector<std::pair<int, std::string>> TakeTraceLines()
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    std::vector<std::pair<int, std::string>> lines;
    lines.swap(g_traceLines);
    return lines;
}

void TraceAtLevel(int level)
{
    switch (level) {
    case 1:
        VLINK_TRACE(VLINK_TRACE_ERR, "m%d", 1);
        break;
    case 2:
        VLINK_TRACE(VLINK_TRACE_WRN, "m%d", 2);
        break;
    case 3:
        VLINK_TRACE(VLINK_TRACE_INF, "m%d", 3);
        break;
    default:
        VLINK_TRACE(VLINK_TRACE_DTL, "m%d", 4);
        break;
    }
}

} // namespace

TEST(VlinkTrace, LevelAndSinkChecks)
{
    EXPECT_EQ(VyraVideoSetTraceLevel(4), 0);
    EXPECT_EQ(VyraVideoSetTraceLevel(5), -1);
    EXPECT_EQ(OSV_VLink_GetTraceLevel(), 4);
    EXPECT_EQ(VyraVideoRegisterTraceCallBack(static_cast<TagVyraVideoLogType>(3), reinterpret_cast<void *>(TraceTestSink)), -1);
    EXPECT_EQ(VyraVideoRegisterTraceCallBack(VYRA_VIDEO_LOG_TYPE_VLINK, nullptr), -1);
    for (uint32_t kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(VyraVideoRegisterTraceCallBack(static_cast<TagVyraVideoLogType>(kind),
                                                 reinterpret_cast<void *>(TraceTestSink)),
                  0);
    }
    EXPECT_EQ(VyraVideoSetTraceLevel(0), 0);
}

TEST(VlinkTrace, OnlyTextsOfOneTo510CharactersReachTheSink)
{
    for (uint32_t kind = 0; kind < 3; ++kind) {
        ASSERT_EQ(OS_VLink_Debug_TraceRegister(kind, TraceTestSink), 0);
    }
    TakeTraceLines();
    struct Case {
        int kind;
        size_t length;
        bool delivered;
    };
    const Case cases[] = {{1, 0, false}, {1, 1, true},   {1, 510, true}, {1, 511, false}, {1, 600, false},
                          {0, 510, true}, {0, 511, false}, {2, 1, true},   {2, 511, false}, {3, 5, false},
                          {-1, 5, false}};
    for (const Case &c : cases) {
        std::string text(c.length, 'x');
        OSV_VLink_TracePrintf(c.kind, 3, "%s", text.c_str());
        auto lines = TakeTraceLines();
        ASSERT_EQ(lines.size(), c.delivered ? 1u : 0u) << c.kind << " " << c.length;
        if (c.delivered) {
            EXPECT_EQ(lines[0].second, text);
            EXPECT_EQ(lines[0].first, 3);
        }
    }
}

TEST(VlinkTrace, KindZeroLinesFollowTheLevelWithTheirPrefixes)
{
    ASSERT_EQ(OS_VLink_Debug_TraceRegister(0, TraceTestSink), 0);
    const char *const prefixes[] = {"", "\r\n\x1b[1;31m OS_VLink->[Err] \x1b[0m [", "\r\n\x1b[1;33m OS_VLink->[Wrn] \x1b[0m [",
                                    "\r\n\x1b[1;32m OS_VLink->[Inf] \x1b[0m [", "\r\n\x1b[1;35m OS_VLink->[Dtl] \x1b[0m ["};
    for (int libraryLevel = 0; libraryLevel <= 4; ++libraryLevel) {
        ASSERT_EQ(OS_VLink_Debug_SetTraceLevel(static_cast<uint8_t>(libraryLevel)), 0);
        for (int lineLevel = 1; lineLevel <= 4; ++lineLevel) {
            TakeTraceLines();
            TraceAtLevel(lineLevel);
            auto lines = TakeTraceLines();
            ASSERT_EQ(lines.size(), lineLevel <= libraryLevel ? 1u : 0u) << libraryLevel << " " << lineLevel;
            if (!lines.empty()) {
                const std::string &line = lines[0].second;
                EXPECT_EQ(line.rfind(prefixes[lineLevel], 0), 0u) << line;
                EXPECT_NE(line.find("[TraceAtLevel]["), std::string::npos) << line;
                EXPECT_EQ(line.substr(line.size() - 5), "]: m" + std::to_string(lineLevel));
            }
        }
    }
    OS_VLink_Debug_SetTraceLevel(0);
}
