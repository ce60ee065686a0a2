// The quality (CHR) statistics of streams and devices, wrapped in fixed-size records.
#ifndef MEDIA_SERVER_CHR_H
#define MEDIA_SERVER_CHR_H

#include <array>
#include <cstdint>
#include <vector>

#include "vyra_os_msg.h"

constexpr uint32_t kChrStreamRecordLen = 272;
constexpr uint32_t kChrDeviceRecordLen = 264;
constexpr uint32_t kChrStreamRequestLen = 404;
constexpr uint32_t kChrMaxRequestIds = 100;
constexpr uint32_t kChrMaxRecords = 64;

enum MediaChrKind : uint32_t {
    CHR_KIND_CAPTURE = 1,
    CHR_KIND_VI_SETTINGS = 2,
    CHR_KIND_VIDEO_ENC = 3,
    CHR_KIND_VIDEO_DEC = 4,
    CHR_KIND_AUDIO_ENC = 5,
    CHR_KIND_AUDIO_DEC = 6,
    CHR_KIND_SPEAKER = 7,
    CHR_KIND_RTP = 8,
};

using MediaChrStreamRecord = std::array<uint8_t, kChrStreamRecordLen>;
using MediaChrDeviceRecord = std::array<uint8_t, kChrDeviceRecordLen>;

std::vector<MediaChrStreamRecord> MediaChrGetStreamParam(const uint32_t *streamIds, uint32_t count);
std::vector<MediaChrDeviceRecord> MediaChrGetDeviceParam();
// The security type of the last video encoder or decoder record built.
int32_t MediaChrLastSecType();
void MediaChrSetLastSecTypeForTest(int32_t secType);

int MediaSrvStreamGetChrParamHandler(TagMsgBlock *msg);
int MediaSrvDeviceGetChrParamHandler(TagMsgBlock *msg);

#endif
