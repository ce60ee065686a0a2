// The log upload's question to the platform (where to put the archive) and the reading of its
// answer: the upload server's account, host, port, path and the protocols to try.
#include <cjson/cJSON.h>

#include <cstring>

#include "nms_https.h"
#include "nms_internal.h"

namespace {

bool CopyMember(const cJSON *root, const char *key, char *field, size_t width, bool *tooLong)
{
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, key);
    if (!cJSON_IsString(item) || item->valuestring == nullptr) {
        return false;
    }
    const size_t n = std::strlen(item->valuestring);
    if (n >= width) {
        *tooLong = true;
        return false;
    }
    std::memcpy(field, item->valuestring, n + 1u);
    return true;
}

// Decimal text of 1..65535 only; anything else counts as no port.
uint32_t PortOf(const char *text)
{
    uint32_t v = 0u;
    size_t n = 0u;
    for (; text[n] != '\0'; ++n) {
        if (text[n] < '0' || text[n] > '9' || n >= 5u) {
            return 0u;
        }
        v = v * 10u + static_cast<uint32_t>(text[n] - '0');
    }
    return (n > 0u && v <= 65535u) ? v : 0u;
}

}  // namespace

uint32_t NmsUploadQueryUrl(const char *version, const char *addr, uint32_t port, char *url, uint32_t size)
{
    const char *path = std::strcmp(version, "V0") == 0
                           ? "/conf-portal/softterminal/ftpinfo"
                           : "/conf-portal/device/terminal/uploadinfo?clientType=softterminal&accessType=log";
    const int n = RestGetAddrType(addr, static_cast<uint32_t>(std::strlen(addr) + 1u)) == 1u
                      ? NmsSafeFormat(url, size, "https://[%s]:%u%s", addr, port, path)
                      : NmsSafeFormat(url, size, "https://%s:%u%s", addr, port, path);
    return n < 0 ? 8u : 0u;
}

int32_t NmsUploadProtocolType(const char *protocol)
{
    if (protocol == nullptr) {
        return 0;
    }
    if (std::strcmp(protocol, "ftps") == 0) {
        return 0;
    }
    if (std::strcmp(protocol, "https") == 0) {
        return 1;
    }
    if (std::strcmp(protocol, "https,ftps") == 0) {
        return 2;
    }
    return 3;
}

uint32_t NmsParseUploadInfo(const char *body, UploadServerInfo *info, int32_t *protocolType, bool *hostIsName)
{
    std::memset(info, 0, sizeof(*info));
    *protocolType = 0;
    *hostIsName = false;
    if (body == nullptr || *body == '\0') {
        return 14u;
    }
    cJSON *root = cJSON_Parse(body);
    if (root == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "cJSON_Parse failed");
        return 14u;
    }
    uint32_t ret = 0u;
    bool tooLong = false;
    (void)CopyMember(root, "username", info->username, sizeof(info->username), &tooLong);
    (void)CopyMember(root, "password", info->password, sizeof(info->password), &tooLong);
    if (!tooLong && CopyMember(root, "host", info->host, sizeof(info->host), &tooLong)) {
        *hostIsName = RestIsDomain(info->host) != 0u;
    }
    char port[16] = {};
    bool portLong = false;
    if (CopyMember(root, "port", port, sizeof(port), &portLong)) {
        info->port = PortOf(port);
    }
    (void)CopyMember(root, "path", info->path, sizeof(info->path), &tooLong);
    if (tooLong) {
        ret = 8u;
    } else if (CopyMember(root, "protocol", info->protocol, sizeof(info->protocol), &tooLong)) {
        NMS_LOG(NMS_LOG_INFO, "upload log protocol: %s", info->protocol);
        *protocolType = NmsUploadProtocolType(info->protocol);
        if (*protocolType == 3) {
            NMS_LOG(NMS_LOG_ERROR, "protocolType(%d) is invalid", *protocolType);
            ret = 8u;
        }
    } else if (tooLong) {
        NMS_LOG(NMS_LOG_ERROR, "strcpy_s protocol failed");
        ret = 8u;
    } else {
        NMS_LOG(NMS_LOG_INFO, "protocol of server response is null, ftps upload log");
    }
    cJSON_Delete(root);
    if (ret != 0u) {
        explicit_bzero(info->password, sizeof(info->password));
    }
    return ret;
}
