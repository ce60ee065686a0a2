/*
 * The engine's message vocabulary: the names of both id spaces, the command map and the lists of
 * ids that travel with a data block. Engine ids are named in the audio service's one trace table;
 * the internal ids of the manager-to-slave traffic overlap the service's ids and keep a table of
 * their own.
 */
#include <algorithm>
#include <cstddef>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"

namespace {

constexpr const char *kUnknownMsg = "UnknowMsg";
// Lower ids belong to the internal space, which overlaps the service's ids. The engine name lookup
// refuses them so that an internal id is not given a service message's name.
constexpr uint32_t kFirstEngineId = 1001u;

struct IdName {
    uint32_t id;
    const char *name;
};
/* In id order. */
constexpr IdName kAudsMsgNames[] = {
    {0u, "MSG_SLAVE_VERSION"},
    {1u, "MSG_HEART_BEAT_TIMER"},
    {2u, "MSG_HEART_BEAT_TO_MASTER"},
    {3u, "MSG_SLAVE_INIT_OK"},
    {4u, "MSG_SLAVE_CFG_OK"},
    {5u, "MSG_SLAVE_LOG"},
    {6u, "MSG_SLAVE_DEV_TERMINATE_OK"},
    {7u, "MSG_SYS_BUTT"},
    {8u, "MSG_MA_KEY_SWITCH"},
    {9u, "MSG_SYS_GET_AO_DEV_INFO"},
    {10u, "MSG_SYS_GET_AI_DEV_INFO"},
    {11u, "MSG_SYS_INPUT_DEV_EVENT"},
    {12u, "MSG_SYS_OUTPUT_DEV_EVENT"},
    {13u, "MSG_SYS_IN_DEV_GAIN_CHANGE"},
    {14u, "MSG_SYS_OUT_DEV_GAIN_CHANGE"},
    {15u, "MSG_SYS_EVENT_IN_DEVICE_DEFAULT_CHANGE"},
    {16u, "MSG_SYS_EVENT_OUT_DEVICE_DEFAULT_CHANGE"},
    {17u, "MSG_SYS_DEV_LITS_CHANGE"},
    {20u, "MSG_ENC_STREAM"},
    {21u, "MSG_SLOT_DATA"},
    {22u, "MSG_MIC_ARRAY_ACK"},
    {23u, "MSG_MA_LINK_STATUS"},
    {24u, "MSG_MA_ENABLE_STATUS"},
    {25u, "MSG_CAPTURE_DATA"},
    {26u, "MSG_MAEC_PARAM_RSP"},
    {27u, "MSG_DECODE_ERR"},
    {28u, "MSG_REPORT_DEC_INFO"},
    {29u, "MSG_REPORT_ENC_INFO"},
    {30u, "MSG_RESET_DEC_INFO"},
    {31u, "MSG_RESET_ENC_INFO"},
    {32u, "MSG_ENCODE_BANDWIDTH"},
    {33u, "MSG_RTCP_STREAM"},
    {34u, "MSG_ANGLE_RESULT"},
    {35u, "MSG_PHASE_REPORT"},
    {36u, "MSG_MSC_DELAY_TEST"},
    {768u, "MSG_MIC_INFO_TO_MC"},
    {769u, "MSG_SYNC_STATUS_TO_MASTER"},
    {770u, "MSG_PLAY_PCM_END_NOTIFY"},
    {771u, "MSG_PLAY_COMPOUND_NOTIFY"},
    {772u, "MSG_SOFT_UP_DATA"},
    {773u, "MSG_CLOUD_CONFERENCE_AUX_SWITCH"},
    {774u, "AUDM_E_MSG_LOCAL_VAD"},
    {775u, "MSG_FENCE_VAD"},
    {776u, "MSG_AUDIO_CAP"},
    {777u, "MSG_IS_HOWL"},
    {778u, "MSG_REPORT_STATISTICS_INFO"},
};

/* Command id -> engine id, searched in this order (the first match wins both ways). */
struct CmdPair {
    uint32_t cmd;
    uint32_t msg;
};
// Command and engine ids overlap in value, so an id may be mapped only once: command 1002 becomes
// engine id 1003, but 1003 taken as a command becomes 1025. The rows are not sorted, so a lookup
// scans them in table order.
constexpr CmdPair kCmdPairs[] = {
    {1002u, 1003u}, {2004u, 1514u}, {2006u, 1529u}, {2007u, 1530u}, {2008u, 1533u}, {2009u, 1534u},
    {1005u, 2037u}, {1501u, 1202u}, {1502u, 1204u}, {1503u, 1014u}, {1504u, 1205u}, {1505u, 1208u},
    {1506u, 1209u}, {1507u, 1212u}, {1508u, 1213u}, {1509u, 1216u}, {1510u, 1217u}, {1511u, 1218u},
    {1512u, 1223u}, {1513u, 1246u}, {1514u, 1247u}, {1515u, 1254u}, {1516u, 1255u}, {1517u, 1256u},
    {1540u, 1265u}, {1542u, 1537u}, {1543u, 1538u}, {1552u, 1546u}, {1553u, 1547u}, {1554u, 1548u},
    {1555u, 1549u}, {1556u, 1550u}, {1557u, 1551u}, {1558u, 1285u}, {1518u, 1509u}, {1519u, 1020u},
    {1520u, 1018u}, {1521u, 1019u}, {1522u, 1021u}, {1523u, 1248u}, {1524u, 1249u}, {1545u, 1270u},
    {1547u, 1274u}, {1548u, 1275u}, {1549u, 1276u}, {1546u, 1271u}, {1525u, 1015u}, {1526u, 1016u},
    {1527u, 1017u}, {1528u, 2024u}, {1529u, 1214u}, {1530u, 2039u}, {1532u, 2041u}, {1533u, 1263u},
    {1569u, 1297u}, {1570u, 1298u}, {1534u, 2033u}, {1535u, 1226u}, {1536u, 2852u}, {1537u, 1234u},
    {1538u, 2832u}, {1539u, 2831u}, {1544u, 1267u}, {2001u, 1531u}, {2002u, 1532u}, {2003u, 1506u},
    {2005u, 1515u}, {2010u, 1535u}, {2011u, 1806u}, {2022u, 1821u}, {2012u, 1811u}, {2013u, 1815u},
    {2014u, 1818u}, {2015u, 1507u}, {2016u, 1508u}, {2017u, 1228u}, {2018u, 1229u}, {2019u, 1522u},
    {2021u, 1541u}, {2501u, 2002u}, {2502u, 2003u}, {2503u, 2004u}, {2504u, 2006u}, {2533u, 2053u},
    {2505u, 2007u}, {2506u, 2009u}, {2507u, 2010u}, {2508u, 2011u}, {2509u, 2012u}, {2510u, 2013u},
    {2511u, 2014u}, {2512u, 2016u}, {2513u, 2017u}, {2514u, 2018u}, {2515u, 2019u}, {2516u, 2020u},
    {2517u, 2021u}, {2518u, 2022u}, {2519u, 2023u}, {2520u, 2031u}, {2521u, 2034u}, {2522u, 2005u},
    {2523u, 2035u}, {2524u, 2038u}, {2525u, 2032u}, {3001u, 2615u}, {3002u, 2616u}, {3003u, 2617u},
    {3501u, 3602u}, {3502u, 3605u}, {1001u, 1238u}, {1003u, 1025u}, {1004u, 1005u}, {1541u, 1268u},
    {2528u, 2042u}, {2529u, 2043u}, {2526u, 2047u}, {2527u, 2048u}, {2530u, 2049u}, {2531u, 2050u},
    {2532u, 2052u}, {2020u, 1540u}, {3004u, 2621u}, {2534u, 2054u}, {2535u, 2055u}, {2536u, 1277u},
    {2537u, 1278u}, {2538u, 1279u}, {2539u, 1281u}, {2540u, 1282u}, {1550u, 1283u}, {1551u, 1284u},
    {2023u, 1822u}, {1559u, 1286u}, {1560u, 1287u}, {1561u, 1288u}, {1562u, 1289u}, {1563u, 1292u},
    {1564u, 1293u}, {1565u, 1295u}, {1566u, 1296u}, {2541u, 2056u}, {3005u, 2622u}, {3006u, 2623u},
    {1567u, 2057u}, {1568u, 1026u},
};
// Breaks the build when a row is dropped or added without adjusting the count. It does not notice
// a duplicate or mistyped id.
static_assert(sizeof(kCmdPairs) / sizeof(kCmdPairs[0]) == 146, "146 command pairs");

// The lists are independent, so an id used in several roles stands in each: 3604 is both here and
// in the API list, 1009 only here, 1239 only in the API list.
constexpr uint32_t kDataMsgs[] = {1003, 1009, 1010, 1210, 1214, 1225, 1233, 1234, 1244, 1245,
                                  1277, 1283, 1284, 1286, 1502, 1504, 1506, 1513, 1516, 1540,
                                  1815, 2602, 2606, 2612, 2614, 2822, 2823, 3604};
constexpr uint32_t kApiDataMsgs[] = {1003, 1214, 1239, 1283, 1284, 1286, 1506, 1540, 1804, 1805,
                                     1806, 1811, 1815, 1816, 1817, 1821, 1822, 2706, 3604};
// Holds engine ids, so a command must be mapped before the test. Command 1534 maps to 2033, which
// is not listed, yet the number 1534 is; testing the unmapped command would give the wrong answer.
constexpr uint32_t kReplyMsgs[] = {1015, 1016, 1017, 1263, 1293, 1297, 1298, 1533, 1534, 1821, 1822, 2041, 3602};
static_assert(sizeof(kDataMsgs) / sizeof(kDataMsgs[0]) == 28, "28 data ids");
static_assert(sizeof(kApiDataMsgs) / sizeof(kApiDataMsgs[0]) == 19, "19 API data ids");
static_assert(sizeof(kReplyMsgs) / sizeof(kReplyMsgs[0]) == 13, "13 reply ids");

// N comes from the array's type, so a list can grow without a length being passed. The linear
// search needs no sorted order.
template <size_t N>
bool InList(const uint32_t (&list)[N], uint32_t id)
{
    return std::find(list, list + N, id) != list + N;
}

// The position is the mode number, so an entry inserted in the middle would shift the names of all
// later modes.
constexpr const char *kOutputModes[] = {"AUTO", "Built-in Speaker", "USB", "LINE OUT", "HDMI", "BT"};

}  // namespace

extern "C" const char *AudGetIAEMsgStr(uint32_t msgId)
{
    if (msgId < kFirstEngineId || msgId > AUD_IAE_MSG_MAX) {
        return kUnknownMsg;
    }
    // The service's table may have no name for an id in range; the null is replaced so that
    // callers can print the result directly.
    const char *name = AudSerGetMsgName(msgId);
    return name != nullptr ? name : kUnknownMsg;
}

extern "C" const char *AudGetAudsMsgStr(uint32_t msgId)
{
    if (msgId > AUD_AUDS_MSG_MAX) {
        return kUnknownMsg;
    }
    const IdName *end = kAudsMsgNames + sizeof(kAudsMsgNames) / sizeof(kAudsMsgNames[0]);
    // The binary search needs the table in ascending id order; a misplaced row could hide itself
    // or others. It finds the first id not below msgId, so gaps are caught by the equality test:
    // 18 lands on the row for 20 and is reported as unknown.
    const IdName *it =
        std::lower_bound(kAudsMsgNames, end, msgId, [](const IdName &e, uint32_t id) { return e.id < id; });
    // The end test must come first, since end cannot be dereferenced. The last row is 778, the
    // same as the limit above, so the test matters once that limit is raised past the table.
    return (it != end && it->id == msgId) ? it->name : kUnknownMsg;
}

extern "C" const char *AudGetOutputModeName(uint32_t mode)
{
    return mode < sizeof(kOutputModes) / sizeof(kOutputModes[0]) ? kOutputModes[mode] : "UnknowMode";
}

// An id without a pair comes back unchanged, and the result does not show it: command 1531 has no
// pair and returns 1531, which is also the engine id paired with command 2001.
extern "C" uint32_t AudIAEMsg2AudsMsg(uint32_t cmdId)
{
    // The highest command in the table is 3502, so larger ids skip the scan. A new pair with a
    // higher command would need this limit raised as well.
    if (cmdId >= AUD_CMD_MAP_FIRST_UNMAPPED) {
        return cmdId;
    }
    for (const CmdPair &p : kCmdPairs) {
        if (p.cmd == cmdId) {
            return p.msg;
        }
    }
    return cmdId;
}

// Scans the same table by engine id: 1003 gives 1002, while 1009, which no row names, returns
// 1009.
extern "C" uint32_t AudAudsMsg2IAEMsg(uint32_t msgId)
{
    if (msgId > AUD_IAE_MSG_MAX) {
        return msgId;
    }
    for (const CmdPair &p : kCmdPairs) {
        if (p.msg == msgId) {
            return p.cmd;
        }
    }
    return msgId;
}

extern "C" bool AudIsDataMsg(uint32_t msgId)
{
    return InList(kDataMsgs, msgId);
}

extern "C" bool AudIsApiDataMsg(uint32_t msgId)
{
    return InList(kApiDataMsgs, msgId);
}

// Does no mapping itself; the caller passes the result of AudIAEMsg2AudsMsg when it starts from a
// command id.
extern "C" bool AudIsIAEDataMsg(uint32_t msgId)
{
    return InList(kReplyMsgs, msgId);
}
