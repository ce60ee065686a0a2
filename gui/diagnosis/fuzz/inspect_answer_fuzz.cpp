// The inspection answers as they arrive: the first bytes form the 576-byte result record (the
// rest zero), read with every message id kind; its data is then read as a multicast answer and
// as a network-path answer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "InspectAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InspectItemResult record;
    std::memset(&record, 0, sizeof(record));
    std::memcpy(&record, data, size < sizeof(record) ? size : sizeof(record));
    const uint32_t msgId = size > sizeof(record) ? data[sizeof(record)] % 3u : 0u;
    diagnosis::InspectAnswer answer;
    if (diagnosis::ReadInspectAnswer(msgId, record, &answer)) {
        const char *why = nullptr;
        const QStringList values = diagnosis::ParseMulticastAnswer(answer.data, &why);
        if (values.size() != 0 && values.size() != 3) {
            __builtin_trap();
        }
        const QJsonObject object = diagnosis::ReadAnswerObject(answer.data);
        if (object.isEmpty() && diagnosis::NetDiagState(object) != diagnosis::kNetDiagNotChecked) {
            __builtin_trap();
        }
    }
    return 0;
}
