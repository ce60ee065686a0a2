// The ten FEC3 protection levels and the FEC3 Opus ladders: one data table, expanded once into
// item masks over the group (bit 15 = packet 0 of the group).
#ifndef NETATE_FEC3_TABLE_H
#define NETATE_FEC3_TABLE_H

#include <cstdint>

namespace netate {

constexpr int kFec3Levels = 10;
constexpr int kFec3MaxPackets = 18;
constexpr int kFec3MaxItems = 8;

struct Fec3Level {
    int32_t group;
    int32_t packets;
    uint16_t masks[kFec3MaxPackets][kFec3MaxItems]; // 0 = no item
    int32_t flagged;
    int32_t overhead100;  // items per source packet, x 100
    int32_t cap16;        // highest ladder index at 16 kHz
    int32_t cap48;        // highest ladder index at 48 kHz
    int32_t fixedRate;    // bit/s
    int32_t noBlock100;   // block-rate threshold, x 100
    int32_t redRate;      // per cent
};

// The expanded table (built on first use).
const Fec3Level &Fec3LevelRow(int level);
// The text form of a level's packets, "0,1|2,3|0+2,1+3", as the table holds it.
const char *Fec3LevelText(int level);

// The FEC3 Opus ladder of a sample rate (10 entries), or null for another rate.
const int32_t *Fec3Ladder(int32_t sampleRate);

} // namespace netate

#endif
