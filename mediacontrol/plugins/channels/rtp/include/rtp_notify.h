// What the RTP channel media tells its observers of kind 4.
#ifndef RTP_NOTIFY_H
#define RTP_NOTIFY_H

#include <cstdint>

#include "media.h"

class RtpNotify : public MediaNotify {
public:
    static constexpr uint32_t kRtpKind = 4;

    ~RtpNotify() override = default;
    // Bytes a channel received for the application, length bytes at data.
    virtual void OnChannelData(const void *data, uint32_t length) = 0;
};

#endif
