// The inspection items' request texts and the device's multicast answer as the items read them.
// Checks beyond "no crash": every answer is one of the four status words, ends inside its
// fields, and its data is JSON when there is any.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <json/json.h>

#include "diagnosis_manager.h"

#define FUZZ_CHECK(cond)                                                          \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                         \
        }                                                                         \
    } while (0)

namespace {

void Check(const InspectItemResult *r)
{
    FUZZ_CHECK(strnlen(r->itemName, sizeof(r->itemName)) < sizeof(r->itemName));
    FUZZ_CHECK(strnlen(r->result, sizeof(r->result)) < sizeof(r->result));
    FUZZ_CHECK(strnlen(r->detail, sizeof(r->detail)) < sizeof(r->detail));
    const std::string word(r->result);
    FUZZ_CHECK(word.empty() || word == "success" || word == "fail" || word == "running" || word == "stop");
    if (r->detail[0] != '\0') {
        Json::Value v;
        Json::CharReaderBuilder b;
        std::string err;
        std::unique_ptr<Json::CharReader> reader(b.newCharReader());
        FUZZ_CHECK(reader->parse(r->detail, r->detail + std::strlen(r->detail), &v, &err));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096) {
        return 0;
    }
    // No engine runs: a group answer fails at once for want of a local address.
    DiagnosisItemsSetResultTapForTest(Check);
    DiagnosisItemsSetReceiveWaitForTest(1u);
    InspectItemHandler multicast = nullptr;
    InspectItemHandler netDiag = nullptr;
    InspectItemHandler byom = nullptr;
    DiagnosisItemHandlers(&multicast, &netDiag, &byom);
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1u);
    InspectItemResult r;
    std::memset(&r, 0, sizeof(r));
    switch (data[0] % 3u) {
        case 0:
            (void)DiagnosisMulticastAnswer(reinterpret_cast<const uint8_t *>(text.data()),
                                           static_cast<uint32_t>(text.size()));
            break;
        case 1:
            netDiag(text.c_str(), static_cast<uint32_t>(text.size() + 1u), &r);
            Check(&r);
            break;
        default:
            byom(text.c_str(), static_cast<uint32_t>(text.size() + 1u), &r);
            Check(&r);
            break;
    }
    return 0;
}
