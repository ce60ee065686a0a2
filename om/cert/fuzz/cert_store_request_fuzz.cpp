// The parsers of the store and use requests on any bytes: the first byte picks the request
// (import, delete, certificate id, alarm text, import by path, verify), the next 32 bytes are
// the eight parameter words of an import, the rest is the request data as the bus hands it over
// (a heap copy of exactly its length).
#include <cstring>
#include <string>
#include <vector>

#include "cert_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t kHead = 1u + 4u * cert::kImportParamNum;
    if (size < kHead) {
        return 0;
    }
    uint32_t words[cert::kImportParamNum];
    std::memcpy(words, data + 1, sizeof(words));
    std::vector<uint8_t> copy(data + kHead, data + size);
    uint8_t *bytes = copy.empty() ? nullptr : copy.data();
    const uint32_t len = static_cast<uint32_t>(copy.size());
    switch (data[0] % 6u) {
        case 0: {
            cert::CertImportParts parts;
            if (cert::ParseImportMsgData(words, bytes, len, &parts) == 0u) {
                // Every part ends inside the data with the NUL the cut wrote.
                for (const char *p : {parts.name, parts.cert, parts.key, parts.pwd}) {
                    if (p != nullptr) {
                        (void)std::strlen(p);
                    }
                }
            }
            break;
        }
        case 1: {
            cert::CertDeleteSelector selector;
            CertId id;
            (void)cert::ParseDeleteMsgData(bytes, len, &selector, &id);
            break;
        }
        case 2: {
            CertId id;
            (void)cert::ParseCertIdMsgData(bytes, len, &id);
            break;
        }
        case 3: {
            std::string text;
            (void)cert::ParseAlarmText(bytes, len, &text);
            break;
        }
        case 4: {
            CertFilePathInfo paths;
            uint32_t types[100];
            if (cert::ParseImportPathMsgData(bytes, len, &paths, types) == 0u) {
                (void)std::strlen(paths.certFileName);
                (void)std::strlen(paths.keyFileName);
                (void)std::strlen(paths.keyPwd);
            }
            break;
        }
        default: {
            CertFilePathInfo paths;
            (void)cert::ParseCertVerifyMsgData(bytes, len, &paths);
            break;
        }
    }
    return 0;
}
