// The FEC3 level table in the form it is written down (items as member lists), expanded once.
#include "netate_fec3_table.h"

#include <mutex>

#include "netate_internal.h"
#include <string>

namespace netate {
namespace {

// The initialisers in kText are positional, so the order of these fields must match the columns
// there. In packets, '|' ends a packet, ',' ends an item and '+' joins members within one item.
struct LevelText {
    int32_t group;
    const char *packets;
    int32_t flagged, overhead100, cap16, cap48, fixedRate, noBlock100, redRate;
};

// Starts with '|' so that literal concatenation appends one more packet, of eight single-member
// items, to the text before it.
#define NETATE_REP7 "|7,6,5,4,3,2,1,0"
// Indexed by level. Expand reads packets in each row, so a row left out would be zero-filled and
// hand it a null pointer.
const LevelText kText[kFec3Levels] = {
    {4, "0,1|2,3|0+2,1+3", 1, 150, 9, 8, 17600, 160, 50},
    {4, "0,1|2,3|1,0+3|3,1+2", 1, 200, 7, 7, 24000, 240, 100},
    {4, "0,1|2,3|1,0+3|3,1+2|0+2,1+3", 1, 250, 7, 6, 30400, 250, 150},
    {9, "0,1|2,3|4,5|6,7|8,0+2|1,2+4|3,4+6|5,6+8|7,0+1+2+3+4+5+6+7+8|1+8,0|1+3,2|3+5,4|5+7,6|0+7,8", 4, 311, 5, 4,
     36620, 156, 200},
    {9, "0,1|2,3|4,5|6,7|8,0+2|1,2+4|3,4+6|5,6+8|7,1+8|0+2,1+3|2+4,3+5|4+6,5+7|6+8,0+7|1+8,0|1+3,2|3+5,4|5+7,6|0+7,8",
     4, 400, 5, 3, 48000, 218, 300},
    {9, "0,1,2|3,4,5|6,7,8|1,2,0+3|4,5,3+6|7,8,1+6|2,0+3,1+4|5,3+6,4+7|8,1+6,2+7|1+4,2+5,0|4+7,5+8,3|2+7,0+8,6|2+5,0,1|"
        "5+8,3,4|0+8,6,7",
     2, 500, 4, 2, 45870, 406, 400},
    {9, "0,1,2|3,4,5|6,7,8|1,2,0+3|4,5,3+6|7,8,1+6|2,0+3,1+4|5,3+6,4+7|8,1+6,2+7|0+3,1+4,2+5|3+6,4,5+8|1+6,2+7,0+8|"
        "1+4,2+5,0|4+7,5+8,3|2+7,0+8,6|2+5,0,1|5+8,3,4|0+8,6,7",
     2, 500, 2, 2, 54400, 500, 500},
    {8, "0,1,2,3|4,5,6,7" NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7, 1, 800, 1,
     0, 44000, 500, 800},
    {8,
     "0,1,2,3|4,5,6,7" NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7
         NETATE_REP7 NETATE_REP7,
     1, 1090, 1, 0, 60000, 690, 1100},
    {8,
     "0,1,2,3|4,5,6,7" NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7
         NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7 NETATE_REP7,
     1, 1390, 1, 0, 75000, 880, 1400},
};
#undef NETATE_REP7

// The ladders are handed out as bare pointers, so their shared length of ten does not travel with
// them. Values rise along each ladder.
const int32_t kLadder16[10] = {10000, 12000, 15000, 16000, 18000, 20000, 22000, 25000, 28000, 30000};
const int32_t kLadder24[10] = {22000, 23000, 24000, 25000, 26000, 27000, 28000, 29000, 30000, 31000};
const int32_t kLadder48[10] = {12000, 16000, 20000, 23000, 25000, 28000, 31000, 36000, 44000, 64000};

// Holds zeros until Expand has run, so reads go through Fec3LevelRow.
Fec3Level g_levels[kFec3Levels];
std::once_flag g_once;

// Parses each text in one pass. "0,1|2,3|0+2,1+3" gives three packets of two items, the last with
// masks 0xA000 and 0x5000.
void Expand()
{
    for (int l = 0; l < kFec3Levels; ++l) {
        const LevelText &t = kText[l];
        Fec3Level &row = g_levels[l];
        row = Fec3Level{};
        row.group = t.group;
        row.flagged = t.flagged;
        row.overhead100 = t.overhead100;
        row.cap16 = t.cap16;
        row.cap48 = t.cap48;
        row.fixedRate = t.fixedRate;
        row.noBlock100 = t.noBlock100;
        row.redRate = t.redRate;
        int pkt = 0;
        int item = 0;
        uint16_t mask = 0;
        for (const char *c = t.packets;; ++c) {
            if (*c >= '0' && *c <= '9') {
                // Member 0 is the top bit, so "1+3" becomes 0x4000 | 0x1000 = 0x5000. Members are
                // single digits: "10" would set bits for 1 and 0.
                mask = static_cast<uint16_t>(mask | (0x8000u >> (*c - '0')));
                continue;
            }
            if (*c == '+') {
                continue;
            }
            // Reached on ',', '|' or the terminator, each of which closes an item. Nothing here
            // checks bounds, so masks must fit the largest rows: 18 packets, and 8 items in a
            // packet.
            row.masks[pkt][item++] = mask;
            mask = 0;
            // The terminator closes the last packet too, which is why the loop tests for the end
            // only after storing.
            if (*c == '|' || *c == '\0') {
                ++pkt;
                item = 0;
            }
            if (*c == '\0') {
                break;
            }
        }
        row.packets = pkt;
    }
}

} // namespace

const Fec3Level &Fec3LevelRow(int level)
{
    // Concurrent first callers wait here until Expand has finished; afterwards the table is only
    // read.
    std::call_once(g_once, Expand);
    return g_levels[level < 0 ? 0 : (level >= kFec3Levels ? kFec3Levels - 1 : level)];
}

const char *Fec3LevelText(int level)
{
    // Needs no call_once because kText is constant. The clamp matches Fec3LevelRow, so text and
    // row agree even for an out-of-range level.
    return kText[level < 0 ? 0 : (level >= kFec3Levels ? kFec3Levels - 1 : level)].packets;
}

const int32_t *Fec3Ladder(int32_t sampleRate)
{
    return LadderOf(sampleRate, kLadder16, kLadder24, kLadder48);
}

} // namespace netate
