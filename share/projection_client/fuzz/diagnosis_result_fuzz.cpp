// The diagnostics service's local result record (a head, then entries of fixed 1024-byte slots)
// as the diagnosis manager reads it for the application. Checks beyond "no crash": the count
// given is never more than the entries the data holds, and every text stays inside its slot.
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

std::string AsJsonCarriesIt(const char *half)
{
    Json::Value wrapped(Json::arrayValue);
    wrapped.append(std::string(half, strnlen(half, 512u)));
    const std::string text = wrapped.toStyledString();
    Json::Value back;
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    FUZZ_CHECK(r->parse(text.data(), text.data() + text.size(), &back, &err));
    return back[0].asString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < sizeof(LocalDiagResult) || size > (1u << 20)) {
        return 0;
    }
    // The record as the client hands it: data of the head plus exactly resultLen bytes.
    std::unique_ptr<uint8_t[]> rec(new uint8_t[size]);
    std::memcpy(rec.get(), data, size);
    auto *head = reinterpret_cast<LocalDiagResult *>(rec.get());
    head->resultLen = static_cast<uint32_t>(size - sizeof(LocalDiagResult));
    std::string text;
    FUZZ_CHECK(DiagnosisSerializeLocalResult(head, &text));
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    FUZZ_CHECK(r->parse(text.data(), text.data() + text.size(), &v, &err));
    FUZZ_CHECK(v["count"].asUInt() <= head->resultLen / 1024u && v["count"].asUInt() <= head->count);
    FUZZ_CHECK(v["list"].size() == v["count"].asUInt());
    // Each text is its half of the 1024-byte slot up to the first NUL inside those 512 bytes, as
    // JSON carries it: bytes that are not UTF-8 come back as U+FFFD, three bytes each, so the
    // decoded text's length says nothing of the bound.
    const uint8_t *entries = DIAG_LOCAL_RESULT_ENTRIES(head);
    for (Json::ArrayIndex i = 0; i < v["list"].size(); ++i) {
        const Json::Value &item = v["list"][i];
        const char *slot = reinterpret_cast<const char *>(entries) + static_cast<size_t>(i) * 1024u;
        FUZZ_CHECK(item["name"].asString() == AsJsonCarriesIt(slot));
        FUZZ_CHECK(item["result"].asString() == AsJsonCarriesIt(slot + 512));
    }
    return 0;
}
