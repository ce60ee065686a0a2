// Show 5 of the "jbxv" debug group: the image module's encoder statistics.
#include <cstdio>

#include "jbxv_img.h"
#include "video_master_internal.h"
#include "vyra_video_timer.h"

namespace {

constexpr int kReplyLen = 3700;

}  // namespace

extern "C" int JBXV_IMG_DbgShowEncInfo(uint32_t, char **, uint32_t replyA, uint32_t replyB)
{
    char text[kReplyLen];
    int used = std::snprintf(text, sizeof text, "------IMG enc info------\nEncoderID  Fr   FrameNum     RtnNum RealFr\n");
    const JbxvImgEncStat *rows = JbxvImgEncStats();
    for (uint32_t i = 0; i < JBXV_IMG_ENC_STAT_ROWS && used >= 0 && used < kReplyLen; ++i) {
        const JbxvImgEncStat &r = rows[i];
        if (r.encoderId == JBXV_IMG_ENC_STAT_FREE) {
            continue;
        }
        const int n = std::snprintf(text + used, static_cast<size_t>(kReplyLen - used), "%9u %3u %10u %10u %6u\n",
                                    r.encoderId, r.frameRate, r.frameCount, r.returnedCount, r.realFrameRate);
        if (n < 0 || n >= kReplyLen - used) {
            VM_TRACE_ERR("%s is %d.", "tempStrLen", n);
            break;
        }
        used += n;
    }
    if (used < 0 || used >= kReplyLen) {
        VM_TRACE_ERR("%s is %d.", "strLen", used);
        return 0;
    }
    JBXV_DebugSendToClient(replyA, replyB, text, used);
    return 0;
}
