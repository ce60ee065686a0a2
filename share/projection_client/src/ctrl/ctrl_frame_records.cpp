// Builders of the fixed-layout client message bodies.
#include <cstring>

#include "ctrl_frame_bytes.h"
#include "ctrl_frame_records.h"

// Values are stored in host order without swapping, unlike in CtrlFrameEncodeAuxParameter, because
// this record is sent as it lies in memory.
void CtrlFrameFillByomParamRecord(const CtrlByomParamValues &values, CtrlByomParamRecord *record)
{
    // Must come before the assignments; it also keeps leftover memory in the spare fields from
    // reaching the wire.
    std::memset(record, 0, sizeof *record);
    record->videoCodecType = values.videoCodecType;
    record->profile = values.profile;
    record->level = values.level;
    record->width = values.width;
    record->height = values.height;
    record->fecs = values.fecs;
    record->bandwidth = values.bandwidth;
    record->audioFormat = values.audioFormat;
    record->audioBitRate = kCtrlAudioBitRate;
    record->audioSampleRate = values.audioSampleRate;
    record->audioPayloadType = values.audioFormat == kCtrlAudioFormatWithPayload116 ? kCtrlAudioPayloadType116
                                                                                    : kCtrlAudioPayloadTypeOther;
    record->audioChannels = values.audioChannels;
}

void CtrlFrameEncodeAuxParameter(const CtrlAuxParameter &values, uint8_t out[kCtrlAuxParameterSize])
{
    // The order of this array is the wire order, so moving an entry changes the message.
    const uint32_t fields[] = {values.format,        values.frameRate, values.encodeWidth, values.encodeHeight,
                               values.type,          values.dataFrameRate, values.dataWidth, values.dataHeight,
                               values.screenWidth,   values.screenHeight};
    static_assert(sizeof fields == kCtrlAuxParameterSize, "ten values");
    for (size_t i = 0; i < 10; ++i) {
        // Entry i fills bytes 4i to 4i+3: a frameRate of 30 lands at offset 4 as 00 00 00 1E.
        CtrlWriteBe32(out + 4 * i, fields[i]);
    }
}
