// The management server's answers to the upgrade information query (the version JSON and the
// TMS address text), to the certificate version query and to the log upload's server query.
// Every text of a record stays terminated within its field; a TMS URL is https and holds no
// space or control character.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "nms_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    static bool quiet = false;
    if (!quiet) {
        NmsSetLogTapForTest([](uint32_t, const char *) {});
        quiet = true;
    }
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1u);
    NmsUpgradeInfo info{};
    NmsUpgradeInfoReq req{};
    req.port = (data[0] & 1u) != 0u ? 443u : 65535u;
    if ((data[0] & 32u) != 0u) {
        UploadServerInfo up;
        int32_t type = 0;
        bool name = false;
        const uint32_t r = NmsParseUploadInfo(text.c_str(), &up, &type, &name);
        if ((r != 0u && r != 8u && r != 14u) || up.port > 65535u || up.protocol[11] != '\0' ||
            up.username[31] != '\0' || up.password[127] != '\0' || up.host[255] != '\0' || up.path[255] != '\0') {
            __builtin_trap();
        }
        return 0;
    }
    if ((data[0] & 4u) != 0u) {
        CertVersionRequest vreq{};
        vreq.caFlag = data[0] & 8u;
        vreq.crlFlag = data[0] & 16u;
        CertVersionReply reply{};
        (void)OmNmsRestParseCertVersion(text.c_str(), &vreq, &reply);
        if (reply.ca[14] != '\0' || reply.server[14] != '\0' || reply.gm[14] != '\0' || reply.crl[14] != '\0') {
            __builtin_trap();
        }
        return 0;
    }
    if ((data[0] & 2u) != 0u) {
        char *body = static_cast<char *>(std::malloc(text.size() + 1u));
        std::memcpy(body, text.c_str(), text.size() + 1u);
        (void)NmsParseVersionInfo(body, &info);
        if (std::memchr(info.akPcVersionInfo, '\0', sizeof(info.akPcVersionInfo)) == nullptr ||
            std::memchr(info.akPcLink, '\0', sizeof(info.akPcLink)) == nullptr ||
            std::memchr(info.tmsAddress, '\0', sizeof(info.tmsAddress)) == nullptr) {
            __builtin_trap();
        }
        return 0;
    }
    if (NmsJointTmsUrl(text.c_str(), &req, &info) == 0u) {
        if (std::strncmp(info.tmsAddress, "https://", 8) != 0 ||
            std::memchr(info.tmsAddress, '\0', sizeof(info.tmsAddress)) == nullptr) {
            __builtin_trap();
        }
        for (const char *p = info.tmsAddress; *p != '\0'; ++p) {
            if (static_cast<unsigned char>(*p) <= 0x20u || *p == 0x7F) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
