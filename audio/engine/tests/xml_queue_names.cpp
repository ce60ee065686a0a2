// The frame-queue wrappers' name lookup and node-count setter as the configuration reader calls
// them, over the few queues the fixtures name (ids and names of the engine's queue table). This
// file goes when the configuration tests link the library's own queue wrappers.
#include <cstdint>
#include <cstring>

#include "audm_xml_cfg.h"

namespace {

struct Queue {
    uint32_t id;
    const char *name;
};
const Queue kQueues[] = {{9, "Q_MIC_MAEC_IN_F"},      {19, "Q_APA_OUT_F"},       {87, "Q_MIC01_AO_MATRIX_F"},
                         {88, "Q_MIC02_AO_MATRIX_F"}, {135, "Q_TTS_AO_MATRIX_F"}, {337, "Q_AI_SOFT_MIC_F"},
                         {396, "Q_AO_OUT_TTS_F"}};

}  // namespace

extern "C" uint32_t AudsGetQueIdByName(const char *name)
{
    for (const Queue &q : kQueues) {
        if (name != nullptr && std::strstr(q.name, name) != nullptr) {
            return q.id;
        }
    }
    return AUDM_QUEUE_NUM;
}

extern "C" int32_t AudsSetQueNodeNum(uint32_t id, uint32_t num)
{
    (void)num;
    return id < AUDM_QUEUE_NUM ? 0 : -1;
}
