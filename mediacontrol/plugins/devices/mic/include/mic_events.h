// The audio engine's input level event as the microphone reads it. The event data comes without
// a length, so the reader is given the record's fixed size and every count and index taken from
// the record is bounded: at most 8 groups of at most 32 pairs, levels only for indexes below 256.
#ifndef MIC_EVENTS_H
#define MIC_EVENTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mic_events {

constexpr size_t kGroupCountOffset = 12;
constexpr size_t kGroupsOffset = 20;
constexpr size_t kGroupStride = 264;  // pair count, 32 indexes, 32 levels, 4 spare bytes
constexpr uint32_t kMaxGroups = 8;
constexpr uint32_t kMaxPairs = 32;
constexpr uint32_t kMaxIndex = 256;
constexpr size_t kInputLevelsLen = kGroupsOffset + kGroupStride * kMaxGroups;

// Sets levels[index] = level for every pair, growing levels with zeros as needed. false for a
// null or short record. skipped tells whether a pair's index was 256 or more (left out).
bool ReadInputLevels(const void *data, size_t len, std::vector<uint32_t> &levels, bool &skipped);

// The engine's capability record (16 words): false for a null or short record.
constexpr size_t kCapabilityWords = 16;
bool ReadCapabilityWords(const void *data, size_t len, uint32_t (&words)[kCapabilityWords]);

// A projection code the engine found: text up to its first NUL, read within at most
// kProjectionCodeRoom bytes.
constexpr size_t kProjectionCodeRoom = 16;
std::string ReadProjectionCode(const char *code, size_t room = kProjectionCodeRoom);

} // namespace mic_events

#endif
