// The video capability table the server answers its video-capability request with.
#include <cstring>

#include "media_init_module.h"
#include "media_logger.h"
#include "vyra_video_interface.h"

namespace {
const char *const kFile = "InitModule";
// Query type i fills entry kEntryOfType[i]; entry 6 is the video client's own.
constexpr uint32_t kEntryOfType[] = {0, 1, 2, 3, 4, 5, 7, 8};
} // namespace

int MediaGetVideoCapability(uint32_t *table)
{
    if (table == nullptr) {
        return 0;
    }
    for (uint32_t type = 0; type < sizeof(kEntryOfType) / sizeof(kEntryOfType[0]); ++type) {
        // Cleared before every query: a failed request must not leave the previous type's byte
        // behind for this one.
        VyraVideoCapability answer;
        std::memset(&answer, 0, sizeof(answer));
        int ret = VyraVideoGetCapability(type, &answer);
        if (ret != 0) {
            MediaLogger::LogPrint(MediaLogger::ERROR, "MediaGetVideoCapability", kFile, __LINE__,
                                  "VyraVideoGetCapability error cap type[%d] ret[%d]", static_cast<int>(type), ret);
            continue;
        }
        table[kEntryOfType[type]] = answer.bytes[0];
    }
    return 0;
}
