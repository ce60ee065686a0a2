// Engine port records as the video service sends them with plug and pixel notifications: the
// bytes fill a record (cut or zero-padded to its size) and every text built from it must parse
// back and carry the record's port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "media_json.h"
#include "video_in_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VyraVideoInPortInfo record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    const std::string texts[] = {video_records::InPlugInfo(record), video_records::InResolutionInfo(record),
                                 video_records::InVideoInfo(record)};
    for (const std::string &text : texts) {
        MediaJson json;
        if (json.Deserialize(text) != 0 || json["videoPort"].AsUInt() != record.videoPort) {
            abort();
        }
    }
    PortInfo port(0x1190000u);
    port.UpdateDeviceInfo(texts[2]);
    MediaJson info;
    if (info.Deserialize(video_records::InDeviceInfo(0x1190000u, &port)) != 0) {
        abort();
    }
    return 0;
}
