// The web service's answers as the diagnosis upload reads them: the session id of a cookie and
// the members of the JSON text inside an answer's "data". Checks beyond "no crash": the session
// id stays within its 64 characters and is a part of the cookie.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagnosis_manager.h"

#define FUZZ_CHECK(cond)                                                          \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                         \
        }                                                                         \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string id;
    if (DiagnosisUploadSessionId(text.c_str(), &id)) {
        FUZZ_CHECK(id.size() <= 64u);
        FUZZ_CHECK(id.find(';') == std::string::npos);
        FUZZ_CHECK(text.find("SessionID=" + id) != std::string::npos);
    }
    std::string member;
    (void)DiagnosisUploadDataMember(text, "acCSRFToken", &member);
    (void)DiagnosisUploadDataMember(text, "uploadUrl", &member);
    return 0;
}
