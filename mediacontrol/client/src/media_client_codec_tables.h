// The constant tables of the codec calls: audio codec names and sample rates, video FEC bits,
// and the codec controls that stream types and software/hardware codec types belong to.
#ifndef MEDIA_CLIENT_CODEC_TABLES_H
#define MEDIA_CLIENT_CODEC_TABLES_H

#include <cstdint>
#include <string>

// The audio codec index of a name ("G711U" 0 .. "RAW" 9, "NULL" 10); -1 for other names.
int MediaCliAudioCodecIndex(const std::string &name);
// Sample rate in Hz of a sample-rate index; 0 for an index not in the table.
uint32_t MediaCliAudioSampleRate(uint32_t index);
// The index of a rate in Hz; 0 when the rate is not in the table.
uint32_t MediaCliAudioSampleIndex(uint32_t rate);
// The FEC bit of a FEC type index (index 3 and unknown indexes: 0).
uint32_t MediaCliVideoFecBit(uint32_t index);
// The FEC type index whose bit equals bit, searched from 0 to 3; false when none does.
bool MediaCliVideoFecIndex(uint32_t bit, uint32_t &index);
// The codec control of a stream (its id masked with 0x0FFF0000); false for other stream types.
bool MediaCliStreamCodecParamType(uint32_t streamId, uint32_t &paramType);
// The codec control of a software/hardware codec type 0 to 13; false for other numbers.
bool MediaCliSoftHardParamType(uint32_t videoCodecType, uint32_t &paramType);

#endif
