/*
 * The parsers of the request data: nothing here trusts a length word or a terminating NUL of
 * the sender, every part is cut within the bytes that arrived.
 */
#include <atomic>
#include <cstring>

#include "cert_frame.h"
#include "cert_requests.h"

namespace cert {

namespace {
// Turns the raw data of requests into structures the handlers can use. Each parser checks pointer
// and length first and returns 1 with its outputs untouched if they fail; the import parser cuts
// its parts in place, while the others copy fixed records or text out. An id is checked only after
// it has been copied, so outputs count only when the result is 0. The sole shared state is the
// atomic test hook.
std::atomic<CertWipeCheck> g_wipeCheck{nullptr};
}  // namespace

void CertSetWipeCheckForTest(CertWipeCheck check)
{
    g_wipeCheck.store(check);
}

void CertWipeCheckRun(const void *data, size_t len)
{
    // Loaded once into a local, so a hook reset by another thread between the test and the call
    // cannot turn into a call through null.
    CertWipeCheck check = g_wipeCheck.load();
    if (check != nullptr && data != nullptr) {
        check(data, len);
    }
}

// Maps 0 to 2 and 1 to 1; every other word, 2 included, gives 0.
uint32_t AlarmStorePlatform(uint32_t platform)
{
    if (platform == 0u) {
        return 2u;
    }
    return platform == 1u ? 1u : 0u;
}

uint64_t ImportNeededLen(const uint32_t words[kImportParamNum])
{
    uint64_t need = 0;
    // Each non-empty part costs one byte more for its NUL, an empty one costs nothing. Lengths 5,
    // 10, 0, 0 with two types need 6 + 11 + 8 = 25 bytes.
    for (uint32_t i = 3u; i <= 6u; ++i) {
        need += words[i];
        need += words[i] != 0u ? 1u : 0u;
    }
    if (words[7] < kImportTypeNumLimit) {
        need += 4ull * words[7];
    }
    return need;
}

uint32_t ParseImportMsgData(const uint32_t words[kImportParamNum], uint8_t *data, uint32_t len,
                            CertImportParts *out)
{
    const uint64_t need = ImportNeededLen(words);
    if (data == nullptr || len < need) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import data null, or need:%llu,but:%u", static_cast<unsigned long long>(need),
                     data != nullptr ? len : 0u);
        CERT_SRV_LOG(CERT_SRV_ERR, "parse import msg data fail");
        return 1u;
    }
    size_t off = 0;
    // Each part is followed by one byte that becomes its NUL, whatever the sender put there.
    auto cut = [&](uint32_t partLen, char **ptr, uint32_t *plen) {
        *ptr = nullptr;
        *plen = 0;
        if (partLen == 0u) {
            return;
        }
        *ptr = reinterpret_cast<char *>(data + off);
        *plen = partLen;
        // This write stays in bounds because the needed length counted this byte. With lengths 5
        // and 10 the NULs land at offsets 5 and 16, and the types start at 17.
        data[off + partLen] = 0u;
        off += static_cast<size_t>(partLen) + 1u;
    };
    cut(words[3], &out->name, &out->nameLen);
    cut(words[4], &out->cert, &out->certLen);
    cut(words[5], &out->key, &out->keyLen);
    cut(words[6], &out->pwd, &out->pwdLen);
    out->types.clear();
    // The upper limit must match the one in ImportNeededLen, or the copy would read bytes that
    // were never counted. memcpy is used since the offset after the texts need not be aligned for
    // a uint32_t.
    if (words[7] >= 1u && words[7] < kImportTypeNumLimit) {
        out->types.resize(words[7]);
        std::memcpy(out->types.data(), data + off, static_cast<size_t>(words[7]) * sizeof(uint32_t));
    }
    return 0u;
}

uint32_t ParseCertIdMsgData(const uint8_t *data, uint32_t len, CertId *id)
{
    if (data == nullptr || len < kCertIdRecordLen) {
        return 1u;
    }
    std::memcpy(id, data, sizeof(*id));
    return VyraOmCheckCertId(id) == 0u ? 0u : 1u;
}

uint32_t ParseDeleteMsgData(const uint8_t *data, uint32_t len, CertDeleteSelector *selector, CertId *id)
{
    if (data == nullptr || len < CERT_DELETE_DATA_LEN) {
        CERT_SRV_LOG(CERT_SRV_ERR, "del certId null");
        return 1u;
    }
    std::memcpy(selector, data, sizeof(*selector));
    // The id follows the kind record, at byte 412.
    std::memcpy(id, data + kCertKindRecordLen, sizeof(*id));
    if (VyraOmCheckCertId(id) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "del cert: check certId failed");
        return 1u;
    }
    return 0u;
}

uint32_t ParseAlarmText(const uint8_t *data, uint32_t len, std::string *text)
{
    if (data == nullptr || len == 0u) {
        return 1u;
    }
    // Bounded by len, so text without a NUL is taken whole. A NUL in the first byte gives an empty
    // text and still succeeds; 255 characters pass, 256 are refused.
    const size_t n = strnlen(reinterpret_cast<const char *>(data), len);
    if (n > kAlarmTextMax) {
        return 1u;
    }
    text->assign(reinterpret_cast<const char *>(data), n);
    return 0u;
}

uint32_t ParseImportPathMsgData(const uint8_t *data, uint32_t len, CertFilePathInfo *paths, uint32_t types[100])
{
    if (data == nullptr || len < CERT_IMPORT_PATH_DATA_LEN) {
        CERT_SRV_LOG(CERT_SRV_ERR, "ParseImportPathMsgData msg data len error [%u] < [%u]!", data != nullptr ? len : 0u,
                     CERT_IMPORT_PATH_DATA_LEN);
        CERT_SRV_LOG(CERT_SRV_ERR, "parse import msg data fail");
        return 1u;
    }
    std::memcpy(paths, data, sizeof(*paths));
    // All 100 words are copied, whatever number of them the request means to use.
    std::memcpy(types, data + kCertPathRecordLen, 100u * sizeof(uint32_t));
    // The texts end inside their fields.
    paths->certFileName[sizeof(paths->certFileName) - 1u] = '\0';
    paths->keyFileName[sizeof(paths->keyFileName) - 1u] = '\0';
    paths->keyPwd[sizeof(paths->keyPwd) - 1u] = '\0';
    return 0u;
}

uint32_t ParseCertVerifyMsgData(const uint8_t *data, uint32_t len, CertFilePathInfo *paths)
{
    if (data == nullptr) {
        return 1u;
    }
    if (len < kCertPathRecordLen) {
        CERT_SRV_LOG(CERT_SRV_ERR, "ParseCertVerifyMsgData msg data len error [%u] < [%u]!", len, kCertPathRecordLen);
        return 1u;
    }
    std::memcpy(paths, data, sizeof(*paths));
    paths->certFileName[sizeof(paths->certFileName) - 1u] = '\0';
    paths->keyFileName[sizeof(paths->keyFileName) - 1u] = '\0';
    paths->keyPwd[sizeof(paths->keyPwd) - 1u] = '\0';
    return 0u;
}

}  // namespace cert
