// Output port records as the video service sends them with plug and format notifications: the
// bytes fill a record (cut or zero-padded to its size); every text built from it must parse back,
// carry the record's port and hold no more list entries than the record has room for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "media_json.h"
#include "video_out_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VyraVideoOutPortInfo record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    const std::string texts[] = {video_records::OutPlugInfo(record), video_records::OutResolutionInfo(record),
                                 video_records::OutVideoInfo(record)};
    for (const std::string &text : texts) {
        MediaJson json;
        if (json.Deserialize(text) != 0 || json["videoPort"].AsUInt() != record.videoPort ||
            json["capbility"].Size() > static_cast<int>(VYRA_VIDEO_OUT_CAPABILITY_NUM) ||
            json["ctrlParam"].Size() > static_cast<int>(VYRA_VIDEO_OUT_CTRL_PARAM_NUM)) {
            abort();
        }
    }
    PortInfo port(0x1040000u);
    port.UpdateDeviceInfo(texts[2]);
    MediaJson res;
    if (res.Deserialize(video_records::OutResolutionNotifyInfo(0x1040000u, &port)) != 0) {
        abort();
    }
    return 0;
}
