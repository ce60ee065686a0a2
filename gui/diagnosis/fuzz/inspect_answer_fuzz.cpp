// The inspection answers as they arrive: the first bytes form the 576-byte result record (the
// rest zero), read with every message id kind; its data is then read as a multicast answer and
// as a network-path answer. The same bytes, as the probe's answer file, read back as at most
// their first 64 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "InspectAnswer.h"
#include "vyra_test_temp_dir.h"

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
    static vyra::test::TempDir dir("diag_inspect_answer_fuzz");
    const std::string path = dir / "data.txt";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (size != 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        __builtin_trap();
    }
    QByteArray text;
    if (!diagnosis::ReadProbeAnswer(QString::fromStdString(path), &text) || text.size() > 64 ||
        (!text.isEmpty() && std::memcmp(text.constData(), data, static_cast<size_t>(text.size())) != 0)) {
        __builtin_trap();
    }
    return 0;
}
