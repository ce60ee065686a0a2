// The start-QP tables by their structure and by the spot values a stream gets from them, and the
// page-mode start QP.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "heard_log.h"
#include "qp_tables.h"

namespace {

using heardlog::Heard;

tagRcInitParam Stream(uint32_t codec, uint32_t profile, uint32_t w, uint32_t h, uint32_t fps, uint32_t bitRate)
{
    tagRcInitParam p;
    std::memset(&p, 0, sizeof(p));
    p.codecType = codec;
    p.profile = profile;
    p.imgWidth = w;
    p.imgHeight = h;
    p.minIqp = 13;
    p.maxIqp = 50;
    p.minPqp = 13;
    p.maxPqp = 50;
    p.bitRate = bitRate;
    p.frameRate = fps;
    return p;
}

template <typename Row, typename Group>
void CheckGroupsDescend(QpTable<Row> t, Group group, const char *name)
{
    for (size_t i = 1; i < t.count; i++) {
        if (group(t.rows[i]) == group(t.rows[i - 1])) {
            EXPECT_LT(t.rows[i].kbps, t.rows[i - 1].kbps) << name << " row " << i;
        } else {
            // A group ends with its catch-all rate.
            EXPECT_EQ(t.rows[i - 1].kbps, 0u) << name << " row " << i - 1;
        }
    }
    EXPECT_EQ(t.rows[t.count - 1].kbps, 0u) << name;
}

TEST(QpTables, StructureOfTheTables)
{
    EXPECT_EQ(H264EncQpInfo().count, 130u);
    EXPECT_EQ(H265EncQpInfo().count, 79u);
    EXPECT_EQ(H264PageTurnQpInfoAux().count, 72u);
    // Of the 90 rows of each H.265 page table only the first key's 45 can be reached: the search
    // ignores the key and the 45th row (0 macroblocks, 0 kbit/s) matches every stream.
    EXPECT_EQ(H265PageTurnQpInfoAux().count, 45u);
    EXPECT_EQ(H265IFrameQpInfoAuxPageMode().count, 45u);
    for (auto t : {H265PageTurnQpInfoAux(), H265IFrameQpInfoAuxPageMode()}) {
        EXPECT_EQ(t.rows[t.count - 1].mbs, 0u);
        EXPECT_EQ(t.rows[t.count - 1].kbps, 0u);
    }
    auto rangeGroup = [](const QpRangeRow &r) { return std::to_string(r.key) + "/" + std::to_string(r.mbs) + "/" + std::to_string(r.fps); };
    auto pageGroup = [](const QpPageRow &r) { return std::to_string(r.key) + "/" + std::to_string(r.mbs); };
    CheckGroupsDescend(H264EncQpInfo(), rangeGroup, "h264 range");
    CheckGroupsDescend(H265EncQpInfo(), rangeGroup, "h265 range");
    CheckGroupsDescend(H264PageTurnQpInfoAux(), pageGroup, "h264 page");
    CheckGroupsDescend(H265PageTurnQpInfoAux(), pageGroup, "h265 page");
    CheckGroupsDescend(H265IFrameQpInfoAuxPageMode(), pageGroup, "h265 I page");
    size_t k66 = 0, k100 = 0, k77 = 0;
    for (auto t : {H264EncQpInfo(), H265EncQpInfo()}) {
        for (size_t i = 0; i < t.count; i++) {
            const QpRangeRow &r = t.rows[i];
            for (uint32_t q : {r.iStart, r.iMin, r.iMax, r.pStart, r.pMin, r.pMax}) {
                EXPECT_LE(q, 51u);
            }
            EXPECT_LE(r.iMin, r.iMax);
            EXPECT_LE(r.pMin, r.pMax);
        }
    }
    for (size_t i = 0; i < H264EncQpInfo().count; i++) {
        uint32_t key = H264EncQpInfo().rows[i].key;
        k66 += key == 66;
        k100 += key == 100;
        k77 += key == 77;
    }
    EXPECT_EQ(k66, 64u);
    EXPECT_EQ(k100, 66u);
    EXPECT_EQ(k77, 0u); // main profile has no rows
    for (auto t : {H264PageTurnQpInfoAux(), H265PageTurnQpInfoAux(), H265IFrameQpInfoAuxPageMode()}) {
        for (size_t i = 0; i < t.count; i++) {
            EXPECT_LE(t.rows[i].qp, 51u);
        }
    }
}

TEST(QpTables, LimitsAtCreation)
{
    struct Row {
        uint32_t codec, profile, w, h, fps, bitRate;
        int result;
        uint32_t minI, maxI, minP, maxP;
    } rows[] = {
        // 8100 MBs, 30 fps, 2000 kbit/s: group 100/4000/25, row 1024 (2000 is below 2048).
        {2, 100, 1920, 1080, 30, 2000000, 0, 37, 39, 11, 34},
        // 60 fps takes the 50 fps group.
        {2, 100, 1920, 1080, 60, 2000000, 0, 42, 44, 16, 40},
        // 730 kbit/s row of the 25 fps group.
        {2, 100, 1920, 1080, 30, 800000, 0, 37, 39, 11, 34},
        {2, 100, 1920, 1080, 30, 600000, 0, 39, 41, 12, 35},
        // 3600 MBs at 30 fps: group 66/3000/25, row 512.
        {2, 66, 1280, 720, 30, 1000000, 0, 42, 44, 17, 40},
        {2, 66, 640, 360, 15, 100000, 0, 43, 45, 18, 41},
        // Main profile has no rows: the limits stay.
        {2, 77, 1920, 1080, 30, 2000000, 0, 13, 50, 13, 50},
        // H.265: key 1; 10000 MBs at 25 fps is searched 5120 before 4096.
        {4, 1, 3840, 2160, 30, 6000000, 0, 39, 48, 23, 46},
        {4, 1, 3840, 2160, 30, 4500000, 0, 40, 48, 23, 46},
        {3, 100, 1920, 1080, 30, 2000000, 1, 13, 50, 13, 50},
    };
    for (const Row &r : rows) {
        Heard heard;
        tagRcInitParam p = Stream(r.codec, r.profile, r.w, r.h, r.fps, r.bitRate);
        EXPECT_EQ(GetEncQpParam(9, p), r.result);
        EXPECT_EQ((std::vector<uint32_t>{p.minIqp, p.maxIqp, p.minPqp, p.maxPqp}),
                  (std::vector<uint32_t>{r.minI, r.maxI, r.minP, r.maxP}))
            << r.codec << "/" << r.profile << " " << r.w << "x" << r.h << " " << r.bitRate;
        if (r.result == 0) {
            EXPECT_EQ(heard.Count("ExtRc [9] get default QP success, width [" + std::to_string(r.w) + "], height [" +
                                  std::to_string(r.h) + "]!"),
                      1u);
        } else {
            EXPECT_EQ(heard.Count("ExtRc [9] Invalid codecType [3] to get default QP!"), 1u);
        }
    }
}

TEST(QpTables, PageModeQpAndDefaults)
{
    struct Row {
        uint32_t codec, profile, w, h, bitRate;
        bool isI;
        uint32_t qp;
    } rows[] = {
        {2, 100, 1920, 1080, 1000000, false, 30},  // group 100/4000, row 512
        {2, 100, 1920, 1080, 1000000, true, 30},   // isI ignored for H.264
        {2, 100, 1920, 1080, 4000000, false, 24},
        {2, 100, 1920, 1080, 100000, false, 39},
        {2, 66, 1280, 720, 2000000, false, 28},    // 3600 MBs, row 1920
        {2, 77, 1920, 1080, 1000000, false, 0},    // no rows
        // H.265: the key is not compared; I and P tables differ only at 10000 MBs and more.
        {4, 77, 3840, 2160, 1000000, false, 39},
        {4, 1, 3840, 2160, 1000000, true, 44},
        {4, 1, 1920, 1080, 1000000, true, 34},
        {1, 100, 1920, 1080, 1000000, false, 0},
    };
    for (const Row &r : rows) {
        tagRcInitParam p = Stream(r.codec, r.profile, r.w, r.h, 30, r.bitRate);
        EXPECT_EQ(CodecGetPageStartQpByTable(1, p, r.bitRate, r.isI), r.qp) << r.codec << "/" << r.profile << " "
                                                                              << r.w << " " << r.bitRate;
    }
    {
        Heard heard;
        tagRcInitParam p = Stream(2, 77, 1920, 1080, 30, 1000000);
        EXPECT_EQ(CodecGetPageStartQpByTable(5, p, p.bitRate, false), 0u);
        EXPECT_EQ(heard.Count("ExtRc [5] incorrect width [1920] or height [1080]"), 1u);
        p.codecType = 1;
        EXPECT_EQ(CodecGetPageStartQpByTable(5, p, p.bitRate, false), 0u);
        EXPECT_EQ(heard.Count("ExtRc [5] enc codecType[1] is not H264 or H265"), 1u);
    }
    // Size classes at each threshold.
    struct Size {
        uint32_t w, h, qp;
    } sizes[] = {{4096, 2000, 42}, {8191999, 1, 38}, {8192000, 1, 42}, {2047999, 1, 36}, {2048000, 1, 38},
                 {896000, 1, 36},  {895999, 1, 36},   {1, 1, 36},       {3840, 2160, 42}, {1920, 1080, 38}};
    for (const Size &s : sizes) {
        EXPECT_EQ(GetDefaultQp(Stream(2, 100, s.w, s.h, 30, 1000000)), s.qp) << s.w << "x" << s.h;
    }
}

ExtRcPageQpState State(uint32_t next, uint32_t curMax)
{
    ExtRcPageQpState s;
    std::memset(&s, 0, sizeof(s));
    s.nextStartQp = next;
    s.curMaxQp = curMax;
    return s;
}

TEST(QpTables, PageModeStartQp)
{
    // A page move: at least (curMaxQp + minPqp) / 2 and the floor of the stream.
    struct Move {
        uint32_t profile, w, h, minPqp, curMax, next, want;
    } moves[] = {
        {66, 1280, 720, 13, 40, 20, 33},   // floor 33 for baseline
        {100, 1920, 1080, 13, 40, 20, 35}, // 35 otherwise
        {100, 3840, 2160, 13, 40, 20, 38}, // 38 at 3840x2160
        {100, 1920, 1080, 30, 50, 20, 40}, // (50 + 30) / 2
        {100, 1920, 1080, 13, 40, 44, 44}, // never lowered
    };
    for (const Move &m : moves) {
        tagRcInitParam p = Stream(2, m.profile, m.w, m.h, 30, 1000000);
        p.minPqp = m.minPqp;
        ExtRcPageQpState s = State(m.next, m.curMax);
        s.isPageMove = true;
        OptimizeStartQP(1, p, s);
        EXPECT_EQ(s.nextStartQp, m.want) << m.profile << " " << m.w;
        EXPECT_EQ(s.pageMoveCnt, 1u);
    }
    // A page change or scroll at 1080p, profile 100, 1 Mbit/s: table QP 30.
    struct Change {
        bool scroll, plus;
        int64_t ringSum;
        int32_t bufRatio;
        uint32_t next, curMax, minPqp, modifyEncFr, want;
    } changes[] = {
        {false, false, 0, 0, 20, 45, 13, 30, (3 * 30 + 20) / 4}, // blended up
        {false, false, 0, 0, 40, 45, 13, 30, 40},                // above the table QP: kept
        {false, true, 0, 0, 20, 45, 13, 30, 30},                 // document-like, calm: the table QP
        {false, true, 1, 0, 20, 45, 13, 30, 27},                 // bits above target: blended
        {false, true, 0, 100, 20, 45, 13, 30, 27},               // full buffer: blended
        {false, true, 0, 99, 20, 45, 13, 30, 30},
        {false, true, 0, 0, 20, 28, 13, 30, 28},                 // clamped to curMaxQp
        {false, true, 0, 0, 20, 45, 33, 30, 33},                 // and to minPqp
        {true, true, 0, 0, 20, 45, 13, 2, 31},                   // scroll adds modifyEncFr / 2
    };
    for (const Change &c : changes) {
        tagRcInitParam p = Stream(2, 100, 1920, 1080, 30, 1000000);
        p.minPqp = c.minPqp;
        ExtRcPageQpState s = State(c.next, c.curMax);
        (c.scroll ? s.isPageScroll : s.isPageChange) = true;
        s.PageChangePlus = c.plus;
        s.pageRingSum = c.ringSum;
        s.bufRatio = c.bufRatio;
        s.modifyEncFr = c.modifyEncFr;
        OptimizeStartQP(1, p, s);
        EXPECT_EQ(s.nextStartQp, c.want) << c.next << " " << c.ringSum << " " << c.bufRatio;
        EXPECT_EQ(s.pageChangeCnt + s.pageScrollCnt, 1u);
    }
    // Main profile: no page row, the default QP of the size class after the error.
    {
        Heard heard;
        tagRcInitParam p = Stream(2, 77, 1920, 1080, 30, 1000000);
        ExtRcPageQpState s = State(20, 45);
        s.isPageChange = true;
        s.PageChangePlus = true;
        OptimizeStartQP(3, p, s);
        EXPECT_EQ(s.nextStartQp, 38u);
        EXPECT_EQ(heard.Count("ExtRc [3] Got invalid QP!"), 1u);
    }
    // With layers, a page event on an upper layer restarts from the I ceiling.
    {
        tagRcInitParam p = Stream(2, 100, 1920, 1080, 30, 1000000);
        p.enableSVCRc = 1;
        p.maxIqp = 45;
        ExtRcPageQpState s = State(20, 45);
        s.isPageChange = true;
        s.curLayer = 1;
        OptimizeStartQP(1, p, s);
        EXPECT_TRUE(s.layerRestart);
        EXPECT_EQ(s.savedStartQp, 27u);
        EXPECT_EQ(s.nextStartQp, 45u);
        ExtRcPageQpState base = State(20, 45);
        base.isPageChange = true;
        OptimizeStartQP(1, p, base); // base layer: no restart
        EXPECT_FALSE(base.layerRestart);
        ExtRcPageQpState plus = State(20, 45);
        plus.isPageChange = plus.PageChangePlus = true;
        plus.curLayer = 2;
        OptimizeStartQP(1, p, plus); // document-like page change: no restart
        EXPECT_FALSE(plus.layerRestart);
    }
}

} // namespace
