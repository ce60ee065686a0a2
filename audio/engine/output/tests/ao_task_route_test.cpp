// The output task AUDAO on the real bus with a test output HAL loaded by name; here the routing
// matrix: decoded frames to the mapped ports, the library's map onto the BYOM output, map edits
// from another thread, ports out of range and the line-in mode.
#include "ao_task_test_util.h"

using namespace aotask;

namespace {

TEST_F(AoTask, DecodedFramesRouteToTheMappedPortsAndRefusedEditsChangeNothing)
{
    Hal &hal = Start();
    const uint32_t decL = AUD_INPUT_E_DEC01_L, decR = AUD_INPUT_E_DEC01_L + 1u;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_R, &decR, 1u, 1u), 0u);
    // One input out of range refuses the whole edit.
    const uint32_t bad[] = {decR, AUD_INPUT_E_BUTT};
    EXPECT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, bad, 2u, 1u), AUDAO_ERR_PARAM);
    EXPECT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_BUTT, &decL, 1u, 1u), AUDAO_ERR_PARAM);
    AudAoMapRow row = {};
    ASSERT_EQ(AudAoGetMapRow(AUD_OUTPUT_E_MAINOUT_L, &row), 0u);
    static_assert(sizeof(AudAoMapRow) == 1528u, "map row record");
    int connected = 0;
    for (const AudAoMapPair &p : row.pairs) {
        connected += p.value;
        if (p.inPort == static_cast<int32_t>(decL)) {
            EXPECT_EQ(p.value, 1);
        }
    }
    EXPECT_EQ(connected, 1);
    PostDecodeFrame(1u, Ramp(100), Ramp(-300));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), Ramp(100));
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_R), Ramp(-300));
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_SPK_L_LOW), std::vector<int16_t>(kFrame, 0));
    // Disconnected again: silence.
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 0u), 0u);
    PostDecodeFrame(1u, Ramp(100), Ramp(-300));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), std::vector<int16_t>(kFrame, 0));
}

// The library's map puts every decode site's pair on the BYOM output (as the client's output
// configuration does): once the BYOM device's event marks its ports mapped and used, a site's
// decoded frame reaches the BYOM port queues and the device read of the virtual audio device,
// while the main outputs, whose rows the library leaves alone, stay silent.
TEST_F(AoTask, TheLibrarysMapCarriesDecodeSitesOntoTheByomOutput)
{
    Hal &hal = Start();
    constexpr uint32_t kByomL = 38u, kByomR = 39u;  // the BYOM output pair
    static AcmStMatrixOutportMap rows[2];
    AcmStMatrixCfgNode outs[2] = {};
    for (uint32_t side = 0; side < 2u; ++side) {
        rows[side] = {};
        rows[side].outPortIndex = kByomL + side;
        for (uint32_t site = 0; site < 40u; ++site) {
            rows[side].inPort[site] = {AUD_INPUT_E_DEC01_L + 2u * site + side, 1u};
        }
        rows[side].inPortNum = 40u;
        outs[side].portType = 1u;
        outs[side].portIndex = kByomL + side;
        outs[side].enable = 1u;
    }
    ASSERT_EQ(AudSetMatrixMap(0u, 2u, nullptr, outs, rows), static_cast<int32_t>(kOk));
    EXPECT_EQ(PairValue(kByomL, AUD_INPUT_E_DEC01_L + 4u), 1);
    EXPECT_EQ(PairValue(kByomR, AUD_INPUT_E_DEC01_L + 5u), 1);
    // Before the device is there nothing is queued for it.
    PostDecodeFrame(3u, Ramp(100), Ramp(-300));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(kByomL), Ramp(100));
    EXPECT_EQ(Waiting(Q_AO_OUT_BYOM_L_F), 0u);
    for (uint32_t port : {kByomL, kByomR}) {
        ASSERT_EQ(AudAoSetOutPortMap(port, 1u), static_cast<int32_t>(kOk));
        ASSERT_EQ(AudAoSetOutPortUsed(port, 1u), static_cast<int32_t>(kOk));
    }
    PostDecodeFrame(3u, Ramp(100), Ramp(-300));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), std::vector<int16_t>(kFrame, 0));
    const std::pair<uint32_t, int> reads[] = {{kByomL, 100}, {kByomR, -300}};
    for (const auto &r : reads) {
        std::vector<int16_t> buf(kFrame, 55);
        AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
        EXPECT_EQ(AudFillOutput(r.first, &req, 1u), static_cast<int32_t>(kOk)) << r.first;
        EXPECT_EQ(buf, Ramp(r.second)) << r.first;
    }
}

TEST_F(AoTask, MapEditsFromAnotherThreadNeverTearAPeriod)
{
    Hal &hal = Start();
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    std::atomic<bool> done{false};
    std::thread editor([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            (void)AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, i & 1u);
            std::this_thread::yield();
        }
    });
    const std::vector<int16_t> level(kFrame, 1000);
    const uint32_t mixed0 = hal.Mixed();
    for (int p = 0; p < 100; ++p) {
        PostDecodeFrame(1u, level, level);
        hal.Run(1u);
        const std::vector<int16_t> got = hal.Last(AUD_OUTPUT_E_MAINOUT_L);
        ASSERT_TRUE(got == level || got == std::vector<int16_t>(kFrame, 0)) << "period " << p;
    }
    done.store(true);
    editor.join();
    EXPECT_EQ(hal.Mixed(), mixed0);
}

// Ports out of range are refused and change nothing.
TEST_F(AoTask, PortsOutOfRangeAreRefused)
{
    (void)Start();
    audtest::ClearLog();
    const uint32_t rcvL = AUD_INPUT_E_RCV_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &rcvL, 1u, 1u), 0u);
    AudAoMapRow before = {};
    ASSERT_EQ(AudAoGetMapRow(AUD_OUTPUT_E_MAINOUT_L, &before), 0u);
    struct Case {
        uint32_t in, out;
    };
    for (const Case &c : {Case{180u, AUD_OUTPUT_E_MAINOUT_L}, Case{rcvL, 90u}}) {
        EXPECT_NE(AudAoSetMapByInPortID(c.in, c.out, 0u), 0u);
    }
    AudAoMapRow after = {};
    ASSERT_EQ(AudAoGetMapRow(AUD_OUTPUT_E_MAINOUT_L, &after), 0u);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    EXPECT_EQ(CountLog("Invalid Port ID, inputEquip[180] outputEquip[0]"), 1u);
    EXPECT_EQ(CountLog("Invalid Port ID, inputEquip[86] outputEquip[90]"), 1u);
    EXPECT_EQ(AudAoGetOutPortUsed(90u), 0xAEF00009u);
    EXPECT_EQ(AudAoGetOutPortMap(90u), 0xAEF00009u);
    EXPECT_EQ(AudAoSetOutPortUsed(90u, 1u), static_cast<int32_t>(0xF104u));
    EXPECT_EQ(AudAoSetOutPortMap(90u, 1u), static_cast<int32_t>(0xF104u));
}

// The line-in mode reaches the main outputs through the library's edit of their rows: with two
// main outputs the line inputs' right channels go to the second row (MAINOUT_R), with three to
// the third (MAINOUT_R again, MAINOUT_C untouched); another count is refused and logged.
TEST_F(AoTask, TheLineInModeRoutesTheLineInputsOntoTheMainOutputsTheLibraryCounts)
{
    Hal &hal = Start();
    constexpr uint32_t kTrsL = 32u, kTrsR = 33u, kRcaL = 38u, kRcaR = 39u;
    const uint32_t outs[3] = {AUD_OUTPUT_E_MAINOUT_L, AUD_OUTPUT_E_MAINOUT_C, AUD_OUTPUT_E_MAINOUT_R};
    std::vector<AcmStMatrixOutportMap> maps(3);
    for (uint32_t k = 0; k < 3u; ++k) {
        std::memset(&maps[k], 0, sizeof(maps[k]));
        maps[k].outPortIndex = outs[k];
        const uint32_t ins[4] = {kTrsL, kTrsR, kRcaL, kRcaR};
        for (uint32_t in : ins) {
            maps[k].inPort[maps[k].inPortNum++] = AcmStMatrixInportPair{in, 0u};
        }
    }
    std::vector<AcmStMatrixCfgNode> nodes(3);
    audtest::ClearLog();
    ASSERT_EQ(AudSetMatrixMap(0u, 3u, nullptr, nodes.data(), maps.data()), static_cast<int32_t>(kOk));
    struct Case {
        const char *name;
        uint32_t mainOuts;
        intptr_t lineIn;
        // TRS1_L and RCA_L on MAINOUT_L, TRS1_R and RCA_R on MAINOUT_C and on MAINOUT_R
        int32_t left, centreRight, right;
    };
    const Case cases[] = {
        {"two outputs, line in on", 2u, 1, 1, 0, 1},
        {"two outputs, line in off", 2u, 0, 0, 0, 0},
        {"three outputs, line in on", 3u, 1, 1, 0, 1},
        {"four outputs: refused", 4u, 0, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hal.Fn<void (*)(uint32_t)>("TestHaoSetMainOutNum")(c.mainOuts);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 2002u, c.lineIn), 0u);
        Sync();
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_L, kTrsL), c.left);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_L, kRcaL), c.left);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_L, kTrsR), 0);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_C, kTrsR), c.centreRight);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_R, kTrsR), c.right);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_R, kRcaR), c.right);
        EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_R, kTrsL), 0);
    }
    uint32_t type = 0u, value = 0u;
    EXPECT_EQ(hal.Fn<uint32_t (*)(uint32_t *, uint32_t *)>("TestHaoLineInCalls")(&type, &value), 3u);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(CountLog("maxOutPutNum error 4"), 1u);
}

}  // namespace
