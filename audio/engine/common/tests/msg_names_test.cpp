// The engine's message vocabulary as tables: the names of both id spaces, the command map both
// ways and the three lists of ids that travel with data.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"

namespace {

// One row of the command map, written out here independently of the engine's table so that a
// change to either side shows up as a mismatch.
struct Pair {
    uint32_t cmd;
    uint32_t msg;
    const char *name; // null: the engine id has no name
};
// Every pair of the command map, in its search order, with the name its engine id carries.
const Pair kPairs[] = {
    {1002, 1003, "MSG_FLASH_DATA"}, {2004, 1514, "MSG_JITT_CTRL"}, {2006, 1529, "MSG_ENC_HOLD"}, {2007, 1530, "MSG_DEC_HOLD"},
    {2008, 1533, "MSG_GET_ENC_PARAM"}, {2009, 1534, "MSG_GET_DEC_PARAM"}, {1005, 2037, "MSG_SET_INSTTALL_ATION"}, {1501, 1202, "MSG_INPUT_GAIN"},
    {1502, 1204, "MSG_INPUT_SWITCH"}, {1503, 1014, "MSG_SET_OUTPUT_GAIN"}, {1504, 1205, "MSG_OUTPUT_SWITCH"}, {1505, 1208, "MSG_LOCAL_MIC_MUTE"},
    {1506, 1209, "MSG_LOCAL_SPK_QUIET"}, {1507, 1212, "MSG_COMPOUND_GAIN"}, {1508, 1213, "MSG_PLAY_COMPOUND"}, {1509, 1216, "MSG_OUTPUT_MODE"},
    {1510, 1217, "MSG_LINEIN_MODE"}, {1511, 1218, "MSG_VOL_INFO_SWITCH"}, {1512, 1223, "MSG_SET_UAC_GAIN"}, {1513, 1246, "MSG_MIC_ARRAY_MODE"},
    {1514, 1247, "MSG_OPS_INSERT"}, {1515, 1254, "MSG_CANON_POWER"}, {1516, 1255, "MSG_DEV_STREAM_CONNECT"}, {1517, 1256, "MSG_DEV_STREAM_DISCONNECT"},
    {1540, 1265, "MSG_SET_STREAM_DELAY"}, {1542, 1537, "MSG_SET_ENC_SEND_GAIN"}, {1543, 1538, "MSG_VOLUME_ENABLE"}, {1552, 1546, "MSG_DOA_ENABLE"},
    {1553, 1547, "MSG_BT_ENABLE"}, {1554, 1548, "MSG_SET_OUTPUT_MODE"}, {1555, 1549, "MSG_GET_OUTPUT_MODE_NUM"}, {1556, 1550, "MSG_GET_OUTPUT_MODE_LIST"},
    {1557, 1551, "MSG_SET_LINEOUT_MODE"}, {1558, 1285, "MSG_SYNC_MAIN_OUTPUT_INFO"}, {1518, 1509, "MSG_SET_LOOP"}, {1519, 1020, "MSG_SYS_SET_SPEAKER_VOLUME"},
    {1520, 1018, "MSG_SYS_SET_MIC_VOLUME"}, {1521, 1019, "MSG_SYS_SET_MIC_MUTE"}, {1522, 1021, "MSG_SYS_SET_SPEAKER_MUTE"}, {1523, 1248, "MSG_IN_DEVICE_SWITCH"},
    {1524, 1249, "MSG_OUT_DEVICE_SWITCH"}, {1545, 1270, "MSG_IN_DEVICE_MUTE"}, {1547, 1274, "MSG_SET_OUT_DEVICE_MUTE"}, {1548, 1275, "MSG_SET_IN_DEVICE_GAIN"},
    {1549, 1276, "MSG_SET_OUT_DEVICE_GAIN"}, {1546, 1271, "MSG_SET_LINEIN_TYPE"}, {1525, 1015, "MSG_GET_INPUT_DEV_STATUS"}, {1526, 1016, "MSG_GET_OUTPUT_DEV_STATUS"},
    {1527, 1017, "MSG_SYS_GET_DEVICE_CAPS"}, {1528, 2024, "MSG_MIC_RUN_MUTE"}, {1529, 1214, "MSG_MOTOR_STATUS"}, {1530, 2039, "MSG_SET_AUDIO_CAP"},
    {1532, 2041, "MSG_GET_AUDIO_CAP"}, {1533, 1263, "MSG_GET_DEV_STATUS"}, {1569, 1297, "MSG_INPUT_DEV_EXIST"}, {1570, 1298, "MSG_OUTPUT_DEV_EXIST"},
    {1534, 2033, "MSG_AO_ENHANCE"}, {1535, 1226, "MSG_OPS_PERM_SWITCH"}, {1536, 2852, "MSG_SYNC_VID_TCP_DELAY"}, {1537, 1234, "MSG_SET_INPUT_DEVICES"},
    {1538, 2832, "MSG_MA_REPORT_VERSION"}, {1539, 2831, "MSG_MA_LINK_STATUS"}, {1544, 1267, "MSG_ACTIVATE_DEVICE"}, {2001, 1531, "MSG_OUT_STREAM_START"},
    {2002, 1532, "MSG_IN_STREAM_START"}, {2003, 1506, "MSG_AUTH_DTMF_NO"}, {2005, 1515, "MSG_FEC_SWITCH"}, {2010, 1535, "MSG_DTMFTONE_ENABLE"},
    {2011, 1806, "MSG_SET_RCV_CODEC_CAP"}, {2022, 1821, "MSG_GET_CODEC_CAPABILITY"}, {2012, 1811, "MSG_SET_AUDIO_LOOP"}, {2013, 1815, "MSG_REMOTE_PKT_LOSS"},
    {2014, 1818, "MSG_RESET_CODEC"}, {2015, 1507, "MSG_CHAN_MIC_MUTE"}, {2016, 1508, "MSG_CHAN_SPK_QUIET"}, {2017, 1228, "MSG_GAIN_LEVEL_STEP"},
    {2018, 1229, "MSG_GAIN_STEP_BELOW_ZERO"}, {2019, 1522, "MSG_RTP_DEC_BUF_CREATE"}, {2021, 1541, "MSG_SET_NETATE_MIN_RATE"}, {2501, 2002, "MSG_LINEIN_LOCAL_OUT"},
    {2502, 2003, "MSG_LINEIN_TO_REMOTE"}, {2503, 2004, "MSG_AEC_SET"}, {2504, 2006, "MSG_ANS_SET"}, {2533, 2053, "OUT_EFFECT_MODE"},
    {2505, 2007, "MSG_AGC_SET"}, {2506, 2009, "MSG_EQ_SET"}, {2507, 2010, "MSG_MUSIC_MODE"}, {2508, 2011, "MSG_DNN_DENOISE_SWITCH"},
    {2509, 2012, "MSG_LEAK_THD"}, {2510, 2013, "MSG_SET_LEAK_LEVEL"}, {2511, 2014, "MSG_SET_MAEC_NLP_THRD"}, {2512, 2016, "MSG_SET_MAEC_RES_FACTOR"},
    {2513, 2017, "MSG_SET_MAEC_RES_MAKERATE"}, {2514, 2018, "MSG_SET_MAEC_RES1_UPFACT"}, {2515, 2019, "MSG_SET_MAEC_RES2_UPFACT"}, {2516, 2020, "MSG_SET_MAEC_MDF_UPDATE_THRD"},
    {2517, 2021, "MSG_SET_MAEC_SIN_LOW_THRD"}, {2518, 2022, "MSG_SWITCH_MAEC_ANS_DYN"}, {2519, 2023, "MSG_NOISE_MODE"}, {2520, 2031, "MSG_ANDROID_UP_AGC_SET"},
    {2521, 2034, "MSG_SET_DEREVERB_PARAM"}, {2522, 2005, "MSG_DNN_RES_SET"}, {2523, 2035, "MSG_DNN_DEREVERB_SET"}, {2524, 2038, "AUD_E_MSG_SET_LOCAL_VAD_SWITCH"},
    {2525, 2032, "MSG_BURST_DENOISE_LEVEL"}, {3001, 2615, "MSG_SWITCH_FENCE"}, {3002, 2616, "MSG_SET_FENCE_GRADE"}, {3003, 2617, "MSG_SWITCH_SDLOCN"},
    {3501, 3602, "MSG_DIAG_GET_STATUS_INFO"}, {3502, 3605, "MSG_SET_AUDIOPROXY_TRACE_ENABLE"}, {1001, 1238, "MSG_TERM_SHUT_DOWN"}, {1003, 1025, "MSG_SYS_CHECK_ENGINE_READY"},
    {1004, 1005, "MSG_TERMINAL_SLEEP"}, {1541, 1268, "MSG_VIDEO_MIRROR_MODE"}, {2528, 2042, "MSG_SET_FREQ_SHIFT_ENABLE"}, {2529, 2043, "MSG_SET_FREQ_SHIFT"},
    {2526, 2047, "MSG_START_SF"}, {2527, 2048, "MSG_STOP_SF"}, {2530, 2049, nullptr}, {2531, 2050, nullptr},
    {2532, 2052, nullptr}, {2020, 1540, "MSG_SET_WATER_MARK_INFO"}, {3004, 2621, "MSG_SET_SDLOCN_ANGLE"}, {2534, 2054, "MSG_HOWL_DECT_SET"},
    {2535, 2055, "MSG_SET_INPUT_EQ_PARAM"}, {2536, 1277, "MSG_SET_ULTRA_PROJECTION_INFO"}, {2537, 1278, "MSG_SET_ULTRASOUND_SEND"}, {2538, 1279, "MSG_SET_ULTRASOUND_FIND"},
    {2539, 1281, "MSG_GET_ULTRAPROJECTION_DETECT_CODE"}, {2540, 1282, "MSG_GET_HIGH_FRE_EXIST"}, {1550, 1283, "MSG_SET_AUX_RESULT"}, {1551, 1284, "MSG_SET_CONTEXT"},
    {2023, 1822, "MSG_SYS_GET_VOLUME_RANGE"}, {1559, 1286, "MSG_SET_AIO_CALLBACK"}, {1560, 1287, "MSG_SET_HDMI_FORCE_OUT"}, {1561, 1288, "MSG_SET_OUT_HEIGHTEN"},
    {1562, 1289, "MSG_SOFTMIC_GAIN"}, {1563, 1292, "MSG_SOFTMIC_GAIN_ENABLE"}, {1564, 1293, "MSG_GET_SOFTTYPE"}, {1565, 1295, "MSG_SET_MIC_GAIN_ODM"},
    {1566, 1296, nullptr}, {2541, 2056, nullptr}, {3005, 2622, "MSG_SET_FENCE_TYPE"}, {3006, 2623, "MSG_SET_CIR_FENCE_RANGE"},
    {1567, 2057, "MSG_SET_STREAM_HEAD_TYPE"}, {1568, 1026, "MSG_SET_INPUT_LEVEL_GAIN"},
};

// Walks the expected pairs in both directions and through the name table, then tries ids at the
// edges of the map. A pair added to the engine needs a row here at the same place in the order,
// since the reverse lookup depends on it.
TEST(MsgNames, CommandMapBothWaysAgreesWithTheNameTable)
{
    // Fixes the size of the list itself, so a row dropped by mistake cannot quietly shrink what is
    // tested.
    ASSERT_EQ(sizeof(kPairs) / sizeof(kPairs[0]), 146u);
    std::set<uint32_t> cmds;
    for (const Pair &p : kPairs) {
        SCOPED_TRACE(p.cmd);
        // Gathers the distinct commands. The size check at the end of the test then proves that no
        // command stands in two rows, which would make the forward lookup depend on order.
        cmds.insert(p.cmd);
        EXPECT_EQ(AudIAEMsg2AudsMsg(p.cmd), p.msg);
        // The reverse map gives the command of the first pair naming the id.
        uint32_t first = 0;
        // Searches in table order and stops at the first hit, as the engine's reverse map must. If
        // two commands shared an engine id, the earlier row would be the answer for both.
        for (const Pair &q : kPairs) {
            if (q.msg == p.msg) {
                first = q.cmd;
                break;
            }
        }
        EXPECT_EQ(AudAudsMsg2IAEMsg(p.msg), first);
        // A pair can be in the map without having a name: 2530 maps to 2049, whose name is the
        // fallback text. The lookup gives that text and not null, so callers can print it
        // directly.
        EXPECT_STREQ(AudGetIAEMsgStr(p.msg), p.name != nullptr ? p.name : "UnknowMsg");
    }
    // Ids without a pair, and every id from 3503 on, pass unchanged both ways.
    struct Case {
        uint32_t in;
        uint32_t toEngine;
        uint32_t toCmd;
    };
    // The two directions are separate id spaces. 1503 is a command and becomes 1014, but as an
    // engine id it has no pair and stays 1503; 1014 does the reverse. Likewise 3602 and 3605 pass
    // unchanged towards the engine and still map back to 3501 and 3502.
    const Case cases[] = {
        {3503, 3503, 3503}, {3504, 3504, 3504}, {3602, 3602, 3501}, {3605, 3605, 3502}, {3801, 3801, 3801},
        {1000, 1000, 1000}, {1503, 1014, 1503}, {1014, 1014, 1503}, {0, 0, 0},       {65535, 65535, 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(AudIAEMsg2AudsMsg(c.in), c.toEngine);
        EXPECT_EQ(AudAudsMsg2IAEMsg(c.in), c.toCmd);
    }
    // 146 distinct commands from 146 rows: none is listed twice.
    EXPECT_EQ(cmds.size(), 146u);
}

// Checks both name lookups on the same ids, since an id named in one space must not pick up a name
// from the other. The counts at the end cover the ids that are not listed one by one.
TEST(MsgNames, EngineAndInternalNameTables)
{
    struct Case {
        uint32_t id;
        const char *engine;
        const char *internal;
    };
    // Many rows sit on the edge of a run of names: 36 and 37, 767 and 768, 778 and 779 for the
    // internal table, 1000 and 1001 or 3605 and 3606 for the engine's. 2035 and 2036 share one
    // name, so a name does not always lead back to a single id. The largest 32-bit value checks
    // that an id far out of range gets the fallback.
    const Case cases[] = {
        {0, "UnknowMsg", "MSG_SLAVE_VERSION"},
        {5, "UnknowMsg", "MSG_SLAVE_LOG"},
        {18, "UnknowMsg", "UnknowMsg"},
        {36, "UnknowMsg", "MSG_MSC_DELAY_TEST"},
        {37, "UnknowMsg", "UnknowMsg"},
        {767, "UnknowMsg", "UnknowMsg"},
        {768, "UnknowMsg", "MSG_MIC_INFO_TO_MC"},
        {774, "UnknowMsg", "AUDM_E_MSG_LOCAL_VAD"},
        {778, "UnknowMsg", "MSG_REPORT_STATISTICS_INFO"},
        {779, "UnknowMsg", "UnknowMsg"},
        {1000, "UnknowMsg", "UnknowMsg"},
        {1001, "MSG_QUIT", "UnknowMsg"},
        {1026, "MSG_SET_INPUT_LEVEL_GAIN", "UnknowMsg"},
        {1257, "UnknowMsg", "UnknowMsg"},
        {1258, "UnknowMsg", "UnknowMsg"},
        {1280, "MST_SET_ULTRASOUND_DETECT", "UnknowMsg"},
        {1524, "MSG_RTP_BUF_DESOTRY", "UnknowMsg"},
        {1536, "UnknowMsg", "UnknowMsg"},
        {1542, "UnknowMsg", "UnknowMsg"},
        {1545, "UnknowMsg", "UnknowMsg"},
        {2035, "MSG_DNN_DEREVERB_SET", "UnknowMsg"},
        {2036, "MSG_DNN_DEREVERB_SET", "UnknowMsg"},
        {2037, "MSG_SET_INSTTALL_ATION", "UnknowMsg"},
        {2038, "AUD_E_MSG_SET_LOCAL_VAD_SWITCH", "UnknowMsg"},
        {2053, "OUT_EFFECT_MODE", "UnknowMsg"},
        {2869, "SAVE_FIR_PARAM", "UnknowMsg"},
        {2871, "UnknowMsg", "UnknowMsg"},
        {3605, "MSG_SET_AUDIOPROXY_TRACE_ENABLE", "UnknowMsg"},
        {3606, "UnknowMsg", "UnknowMsg"},
        {3800, "UnknowMsg", "UnknowMsg"},
        {3801, "UnknowMsg", "UnknowMsg"},
        {0xFFFFFFFFu, "UnknowMsg", "UnknowMsg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(AudGetIAEMsgStr(c.id), c.engine);
        EXPECT_STREQ(AudGetAudsMsgStr(c.id), c.internal);
    }
    // How many ids each table names.
    uint32_t engineNamed = 0;
    // Runs past the last named id, 3605, so a name added in the gap up to 3801 also changes the
    // total.
    for (uint32_t id = 0; id <= 3801; ++id) {
        engineNamed += strcmp(AudGetIAEMsgStr(id), "UnknowMsg") != 0 ? 1u : 0u;
    }
    uint32_t internalNamed = 0;
    // Stops at 779, one past the last internal id expected to have a name.
    for (uint32_t id = 0; id <= 779; ++id) {
        internalNamed += strcmp(AudGetAudsMsgStr(id), "UnknowMsg") != 0 ? 1u : 0u;
    }
    // A name added or removed at an id missing from the rows above changes a total. Whoever
    // changes a table on purpose has to update these numbers too.
    EXPECT_EQ(engineNamed, 348u);
    EXPECT_EQ(internalNamed, 46u);
    // The engine's names live in the audio service's one trace table, beside the service's own.
    EXPECT_STREQ(AudSerGetMsgName(1001), "MSG_QUIT");
    // Low ids belong to the service in this table, and 1 carries the same text that the engine's
    // 1238 has, so the text alone does not tell the two spaces apart.
    EXPECT_STREQ(AudSerGetMsgName(1), "MSG_TERM_SHUT_DOWN");
    // This lookup returns null for an id without a name, where AudGetIAEMsgStr gives "UnknowMsg"
    // for the same 1257. Code that calls it directly must check before printing.
    EXPECT_EQ(AudSerGetMsgName(1257), nullptr);
}

// The fallback for modes has its own text, "UnknowMode", apart from the one for messages.
TEST(MsgNames, OutputModes)
{
    // Indexed by the mode's value, so the order is part of the check. Modes 0 to 5 have names; the
    // two entries after them check the first values past the end.
    const char *const names[] = {"AUTO", "Built-in Speaker", "USB", "LINE OUT", "HDMI", "BT", "UnknowMode", "UnknowMode"};
    for (uint32_t m = 0; m < 8; ++m) {
        EXPECT_STREQ(AudGetOutputModeName(m), names[m]) << m;
    }
    EXPECT_STREQ(AudGetOutputModeName(0xFFFFFFFFu), "UnknowMode");
}

// Compares three yes-or-no functions with sets written out here. The lists overlap without
// containing one another: 1003 is in the first two, while 1821 is in the second and third but not
// in the first.
TEST(MsgNames, DataApiDataAndReplyLists)
{
    const std::set<uint32_t> data = {1003, 1009, 1010, 1210, 1214, 1225, 1233, 1234, 1244, 1245, 1277, 1283, 1284, 1286,
                                     1502, 1504, 1506, 1513, 1516, 1540, 1815, 2602, 2606, 2612, 2614, 2822, 2823, 3604};
    const std::set<uint32_t> api = {1003, 1214, 1239, 1283, 1284, 1286, 1506, 1540, 1804, 1805,
                                    1806, 1811, 1815, 1816, 1817, 1821, 1822, 2706, 3604};
    const std::set<uint32_t> reply = {1015, 1016, 1017, 1263, 1293, 1297, 1298, 1533, 1534, 1821, 1822, 2041, 3602};
    // Goes beyond 65535 on purpose: an id cut to 16 bits would turn 66539 into 1003 and be taken
    // for a data message. The checks are ASSERTs, so a broken list stops at its first wrong id and
    // does not print thousands of failures.
    for (uint32_t id = 0; id <= 70000; ++id) {
        ASSERT_EQ(AudIsDataMsg(id), data.count(id) == 1u) << id;
        ASSERT_EQ(AudIsApiDataMsg(id), api.count(id) == 1u) << id;
        ASSERT_EQ(AudIsIAEDataMsg(id), reply.count(id) == 1u) << id;
    }
    // The reply list is read on the mapped id: the service's command for the input device status
    // (1525) is answered synchronously once mapped, never as the raw command.
    EXPECT_FALSE(AudIsIAEDataMsg(1525));
    // 1525 maps to 1015, which is on the reply list. Testing the list before mapping would miss
    // it, so the order of the two calls matters to any caller.
    EXPECT_TRUE(AudIsIAEDataMsg(AudIAEMsg2AudsMsg(1525)));
    // The same path for a command near the top of the map: 3501 becomes 3602, which is on the
    // list.
    EXPECT_TRUE(AudIsIAEDataMsg(AudIAEMsg2AudsMsg(3501)));
    EXPECT_TRUE(AudIsIAEDataMsg(AudIAEMsg2AudsMsg(2022)));
    // The counterexample: 1503 maps to 1014, which is not on the list, so mapping alone does not
    // make an id a reply.
    EXPECT_FALSE(AudIsIAEDataMsg(AudIAEMsg2AudsMsg(1503)));
}

// Reads state that the whole process shares, so it holds only while nothing run earlier in the
// same process has switched wakeup on.
TEST(MsgNames, WakeupContextStartsOff)
{
    AudWakeupCtx *ctx = AudGetWakeupCtx();
    ASSERT_NE(ctx, nullptr);
    // Two calls give the same address: callers share one context, and a change made through one
    // pointer is seen through the other.
    EXPECT_EQ(ctx, AudGetWakeupCtx());
    EXPECT_EQ(ctx->isEnableWakeup, 0u);
    EXPECT_EQ(ctx->asrState, 0u);
}

// The first parameter is wide enough for an address, and a plain number has to come back from it
// as the same signed 32-bit value.
TEST(MsgNames, PlainParameterKeepsItsSign)
{
    AudSerMsg msg = {};
    msg.sdwParam1 = -5;
    EXPECT_EQ(AudSerMsgParam1I32(&msg), -5);
    // The lowest 32-bit value, where only the sign bit is set. It is widened with its sign when
    // stored, and reading it back must give INT32_MIN and not a positive 2147483648.
    msg.sdwParam1 = static_cast<int32_t>(0x80000000u);
    EXPECT_EQ(AudSerMsgParam1I32(&msg), INT32_MIN);
}

}  // namespace
