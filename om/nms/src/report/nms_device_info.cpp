// The device-information report: the platform is asked whether it wants reports, the
// diagnostics service runs a local diagnosis, and its result is written as a JSON document in
// the log directory, zipped and uploaded when it changed since the last report. The document's
// uuid names the device towards the platform across runs.
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "nms_device_info.h"
#include "nms_https.h"
#include "nms_internal.h"
#include "nms_upload_log.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_diag_client.h"
#include "vyra_om_log_config.h"

namespace {

// Runs the device report in two stages joined by a pending flag. The upload message stores server
// and token, asks the platform for its consent and starts a local diagnosis; the diagnosis result
// arrives later as a message of its own and produces the document only if the flag is up. The JSON
// file kept in the log directory is both the source of the uuid and the baseline for detecting
// changes. Removing it therefore makes the next report count as new, which is how a failed upload
// is repeated.
constexpr const char *kJsonName = "nms_deviceinfo.json";
constexpr const char *kNewJsonName = "nms_deviceinfo_new.json";
constexpr const char *kZipName = "nms_deviceinfo.zip";
// 22 characters, as the letters a to f appear in both cases; the modulus in MakeUuid must match
// this count.
constexpr const char *kUuidChars = "0123456789abcdefABCDEF";
constexpr uint32_t kUuidLen = 32u;
constexpr uint32_t kEntryLen = 1024u;
constexpr uint32_t kEntryMax = 1024u;  // a diagnosis has far fewer items; more is refused
// 4 MiB, applied to each file that is read whole into memory.
constexpr size_t kDocumentMax = 4u * 1024u * 1024u;

std::mutex g_paramMu;
DeviceInfoUploadParam g_param{};
// Raised once a diagnosis has been started for a report, and taken down by the first well-formed
// result.
std::atomic<bool> g_pending{false};

// The kept record's server and token, copied under the lock.
DeviceInfoUploadParam Param()
{
    std::lock_guard<std::mutex> hold(g_paramMu);
    return g_param;
}

// Reads a regular file of at most max bytes. After a failure out may hold partial data, so callers
// must use it only when the result is true.
bool ReadWhole(const std::string &path, std::string *out, size_t max)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= max;
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        size_t got = 0u;
        while (got < out->size()) {
            const ssize_t n = read(fd, &(*out)[got], out->size() - got);
            // A return of 0 means the file became shorter after fstat; this counts as a failure,
            // since the remaining bytes of out would be mere zeros.
            if (n <= 0) {
                ok = false;
                break;
            }
            got += static_cast<size_t>(n);
        }
    }
    (void)close(fd);
    return ok;
}

// Writes in place, cutting an existing file to zero first, so a failure can leave a partial file
// under this name. RunReport therefore writes to a second name whenever a kept report exists.
bool WriteWhole(const std::string &path, const char *data, size_t len)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (fd < 0) {
        return false;
    }
    size_t put = 0u;
    while (put < len) {
        const ssize_t n = write(fd, data + put, len - put);
        if (n <= 0) {
            break;
        }
        put += static_cast<size_t>(n);
    }
    // Success needs all bytes written, flushed to disk and a clean close; the close happens in
    // every case.
    const bool ok = put == len && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

std::string LogDir()
{
    LogForceProperties props{};
    const uint32_t ret = VyraOmLogForceGetProperties(&props);
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "Get log properties failed, ret is %u", ret);
        return "";
    }
    // The path is ended by force before it is read as a C string. An empty path is treated by
    // RunReport like a failed query.
    props.appDataPath[sizeof(props.appDataPath) - 1u] = '\0';
    return props.appDataPath;
}

// Each 32-bit draw supplies four characters, one per byte, so 32 characters take eight draws. A
// byte of 0x17 is 23, and 23 % 22 = 1 picks '1'. After a failed draw the string may be partly
// filled and must not be used.
bool MakeUuid(std::string *uuid)
{
    uuid->clear();
    while (uuid->size() < kUuidLen) {
        uint32_t r = 0u;
        if (!NmsKeymRandom(&r)) {
            NMS_LOG(NMS_LOG_ERROR, "get random failed");
            return false;
        }
        for (int i = 0; i < 4 && uuid->size() < kUuidLen; ++i) {
            uuid->push_back(kUuidChars[((r >> (8 * i)) & 0xFFu) % 22u]);
        }
    }
    return true;
}

// Takes the device's uuid from the kept report. An unreadable file, invalid JSON or a missing or
// overlong uuid all give an empty string, and RunReport then makes a new one.
std::string UuidOf(const std::string &path)
{
    std::string text;
    if (!ReadWhole(path, &text, kDocumentMax)) {
        NMS_LOG(NMS_LOG_ERROR, "read json file failed");
        return "";
    }
    cJSON *root = cJSON_Parse(text.c_str());
    std::string uuid;
    const cJSON *item = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "uuid") : nullptr;
    // cJSON_IsString returns false for a null item, so a failed parse and a missing member both
    // end in the error branch.
    if (cJSON_IsString(item) && item->valuestring != nullptr && std::strlen(item->valuestring) <= kUuidLen) {
        uuid = item->valuestring;
        NMS_LOG(NMS_LOG_INFO, "get uuid from json file success %s", uuid.c_str());
    } else {
        NMS_LOG(NMS_LOG_ERROR, "get uuid from json file failed");
    }
    cJSON_Delete(root);
    return uuid;
}

// The digest serves only to tell whether two reports differ. An empty or unreadable file yields
// false, which the caller treats as a change.
bool FileMd5(const std::string &path, unsigned char digest[16])
{
    std::string bytes;
    if (!ReadWhole(path, &bytes, kDocumentMax) || bytes.empty()) {
        return false;
    }
    unsigned int len = 0u;
    return EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) == 1 && len == 16u;
}

bool ZipDeviceInfoFile(const std::string &zipPath, const std::string &jsonPath)
{
    std::string bytes;
    if (!ReadWhole(jsonPath, &bytes, kDocumentMax) || bytes.empty()) {
        NMS_LOG(NMS_LOG_ERROR, "fileSize is invalid");
        return false;
    }
    (void)unlink(zipPath.c_str());
    // The earlier archive was unlinked just before, so the new one starts as a fresh file holding
    // a single entry.
    zipFile zf = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "ZipDeviceInfoFile zipOpen fail.");
        return false;
    }
    zip_fileinfo info{};
    // The entry has the same name in every archive, even when the bytes come from the file with
    // the new name.
    bool ok = zipOpenNewFileInZip(zf, kJsonName, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) == ZIP_OK;
    if (!ok) {
        NMS_LOG(NMS_LOG_ERROR, "zipOpenNewFileInZip fail file[%s].", kJsonName);
    } else {
        ok = zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
        // The entry, and after it the archive, is closed even if writing failed; the calls stand
        // before "&& ok" so that they are not skipped.
        ok = zipCloseFileInZip(zf) == ZIP_OK && ok;
    }
    ok = zipClose(zf, nullptr) == ZIP_OK && ok;
    if (ok) {
        NMS_LOG(NMS_LOG_INFO, "save device info to zip success %s", zipPath.c_str());
    }
    return ok;
}

// Without this file the next report finds no baseline, gets a new uuid and is uploaded without a
// comparison.
void RemoveDeviceInfoJson(const std::string &jsonPath)
{
    if (unlink(jsonPath.c_str()) != 0) {
        NMS_LOG(NMS_LOG_ERROR, "remove json file failed");
    }
}

// Ends an upload that was started successfully. It owns the path string passed as user data and
// frees it, then releases the transfer handle.
void UploadDeviceInfoCallback(HttpHandle handle, uint32_t result, const HttpRsp *rsp, void *userData)
{
    auto *jsonPath = static_cast<std::string *>(userData);
    if (rsp != nullptr) {
        NMS_LOG(NMS_LOG_INFO, "Upload handle[%u], enCode[%u], StatusCode[%u]", handle, result, rsp->status);
    } else {
        NMS_LOG(NMS_LOG_INFO, "Upload handle[%u], enCode[%u]", handle, result);
    }
    // A report the platform did not take counts as changed next time (with a new uuid).
    if (result != 0u || (rsp != nullptr && rsp->status != 200u)) {
        RemoveDeviceInfoJson(*jsonPath);
    }
    delete jsonPath;
    (void)HTTPAPI_ReleaseHandle(handle);
}

// Resolves a host name as the platform query does; address literals need nothing.
bool HostUsable(const char *host)
{
    // Only the success of the lookup matters here; the addresses found are dropped, and the URL is
    // built from the host name itself.
    if (RestIsDomain(host) == 0u) {
        return true;
    }
    UploadAddressList list;
    const uint32_t ret = UploadGetIpListByHost(host, &list);
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "UploadGetIpListByHost failed, ret is %u", ret);
        return false;
    }
    return true;
}

// Both formats must take the address and then the port as an int. The IPv6 form needs brackets
// around the address, as in "[::1]:443", because otherwise its colons could not be told from the
// one before the port. A negative result means failure.
int FormatUrl(char *url, size_t size, const DeviceInfoUploadParam &p, const char *v4Format, const char *v6Format)
{
    const bool v6 = RestGetAddrType(p.serverAddress, sizeof(p.serverAddress)) == 1u;
    return v6 ? NmsSafeFormat(url, size, v6Format, p.serverAddress, static_cast<int>(p.port))
              : NmsSafeFormat(url, size, v4Format, p.serverAddress, static_cast<int>(p.port));
}

// h must point to two entries, since both are cleared and filled. The token is cut at 255 bytes,
// and contentType must fit the value field with its NUL.
void TokenHeader(const DeviceInfoUploadParam &p, HttpHeaderEntry *h, const char *contentType)
{
    std::memset(h, 0, 2u * sizeof(*h));
    std::memcpy(h[0].name, "token", sizeof("token"));
    std::memcpy(h[0].value, p.token, strnlen(p.token, 255u));
    std::memcpy(h[1].name, "Content-Type", sizeof("Content-Type"));
    std::memcpy(h[1].value, contentType, std::strlen(contentType) + 1u);
}

// Starts the upload and returns 0 once it is under way; whether the platform took the report is
// known only in UploadDeviceInfoCallback. The kept JSON file is removed if the URL cannot be
// formed or the start fails, so the next report is sent again.
uint32_t UploadDeviceInfo(const std::string &zipPath, const std::string &jsonPath, const std::string &uuid)
{
    const DeviceInfoUploadParam p = Param();
    char url[304] = {};
    if (!HostUsable(p.serverAddress) ||
        FormatUrl(url, sizeof(url), p, "https://%s:%d/conf-portal/device/terminal/devinfo/QVFernvault",
                  "https://[%s]:%d/conf-portal/device/terminal/devinfo/QVFernvault") < 0) {
        NMS_LOG(NMS_LOG_ERROR, "fill param failed");
        RemoveDeviceInfoJson(jsonPath);
        return 1u;
    }
    HttpHeaderEntry headers[2];
    TokenHeader(p, headers, "multipart/form-data");
    HttpUploadParam param;
    std::memset(&param, 0, sizeof(param));
    HttpTlsParam tls;
    OmRestFillUploadTls(&param, &tls, OmNmsRestGetTlsVerifyMode());
    const HttpFormField field{"deviceId", uuid.c_str()};
    // The path goes to the heap because the callback needs it independently of this function's
    // lifetime. After a successful start it belongs to the callback.
    auto *done = new (std::nothrow) std::string(jsonPath);
    uint32_t ret = 1u;
    if (done != nullptr) {
        param.url = url;
        param.timeout1 = 20u;
        param.timeout2 = 20u;
        param.form_fields = &field;
        param.form_field_count = 1u;
        param.local_file = zipPath.c_str();
        param.callback = UploadDeviceInfoCallback;
        param.user_data = done;
        param.upload_mode = HTTPTRANS_UPLOAD_FORM;
        param.headers = headers;
        param.header_count = 2u;
        HttpHandle handle = 0u;
        ret = vyra_http_upload_file(&param, &handle);
        if (ret != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "vyra_http_upload_file start upload error: %u", ret);
            // On a failed start the path is still owned here, so it is freed here and the callback
            // must not run.
            delete done;
            RemoveDeviceInfoJson(jsonPath);
        }
    }
    explicit_bzero(headers, sizeof(headers));
    explicit_bzero(&tls, sizeof(tls));
    return ret;
}

}  // namespace

void NmsRestSetDevInfoUploadFlag(bool pending) { g_pending.store(pending); }

// Builds the report text from count entries of 1024 bytes, each with a name in the first 512 bytes
// and a JSON object as text in the rest. It adds no time or counter, so equal input gives equal
// text, on which the change check relies. An empty string means the document could not be printed.
std::string NmsBuildDeviceInfoDocument(const uint8_t *entries, uint32_t count, const std::string &uuid,
                                       const char *serverAddress, const char *cpu)
{
    cJSON *root = cJSON_CreateObject();
    cJSON *diagnosis = cJSON_AddArrayToObject(root, "diagnosis");
    for (uint32_t i = 0; i < count && diagnosis != nullptr; ++i) {
        // Entry 2 starts at byte 2048 and its JSON text at 2560. Either half may fill its 512
        // bytes without a NUL, hence the bounded lengths.
        const auto *e = reinterpret_cast<const char *>(entries + static_cast<size_t>(i) * kEntryLen);
        const std::string name(e, strnlen(e, 512u));
        const std::string text(e + 512, strnlen(e + 512, 512u));
        cJSON *item = cJSON_Parse(text.c_str());
        // An entry whose text is not a JSON object is left out and the others are still reported;
        // cJSON_Delete accepts the null of a failed parse.
        if (item == nullptr || !cJSON_IsObject(item)) {
            NMS_LOG(NMS_LOG_ERROR, "cJSON_Parse failed");
            cJSON_Delete(item);
            continue;
        }
        (void)cJSON_AddStringToObject(item, "name", name.c_str());
        (void)cJSON_AddItemToArray(diagnosis, item);
    }
    // The document carries only the masked form of the address, or an empty string when no address
    // is known.
    char masked[64] = {};
    if (serverAddress != nullptr) {
        (void)nms::MaskIpAddress(serverAddress, masked, sizeof(masked));
    }
    (void)cJSON_AddStringToObject(root, "uuid", uuid.c_str());
    (void)cJSON_AddStringToObject(root, "serverAddress", masked);
    (void)cJSON_AddStringToObject(root, "cpu", cpu != nullptr ? cpu : "");
    char *printed = cJSON_Print(root);
    std::string out = printed != nullptr ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(root);
    return out;
}

// Stores the server and token for the later upload, then asks the platform whether reports are
// wanted. Only an explicit yes returns 0; a network error, another status or an unexpected reply
// returns 1 just like a refusal.
uint32_t NmsRestCheckUploadDeviceInfoConfig(const DeviceInfoUploadParam *param)
{
    if (param == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "memcpy_s fail, err:%d", -1);
        return 1u;
    }
    {
        std::lock_guard<std::mutex> hold(g_paramMu);
        g_param = *param;
        // The record comes from a message, so its strings are ended here before they are used as C
        // strings.
        g_param.serverAddress[sizeof(g_param.serverAddress) - 1u] = '\0';
        g_param.token[sizeof(g_param.token) - 1u] = '\0';
    }
    // Working on a copy means the lock is not held during name lookup and network traffic.
    const DeviceInfoUploadParam p = Param();
    char url[304] = {};
    if (!HostUsable(p.serverAddress) ||
        FormatUrl(url, sizeof(url), p,
                  "https://%s:%d/conf-portal/configs/search/findByConfigName?configName=config.maintain.softterminaltype",
                  "https://[%s]:%d/conf-portal/configs/search/findByConfigName?configName=config.maintain.softterminaltype") <
            0) {
        NMS_LOG(NMS_LOG_ERROR, "NmsRestCheckUploadDeviceInfoConfigInner fail, ret:%d", 1);
        return 1u;
    }
    HttpHeaderEntry headers[2];
    TokenHeader(p, headers, "application/json");
    HttpSendParam send;
    std::memset(&send, 0, sizeof(send));
    HttpTransferParam transfer;
    std::memset(&transfer, 0, sizeof(transfer));
    HttpTlsParam tls;
    OmRestFillTransferTls(&transfer, &tls, OmNmsRestGetTlsVerifyMode(), false);
    send.url = url;
    send.method = HTTPTRANS_METHOD_GET;
    send.headers = headers;
    send.header_count = 2u;
    // The TLS and timeout settings are prepared for a transfer and carried over to the plain
    // request, whose reply arrives in memory.
    send.tls = transfer.tls;
    send.ciphers = transfer.ciphers;
    send.timeout1 = transfer.timeout1;
    send.timeout2 = transfer.timeout2;
    const uint32_t sret = OmRestHttpSynSend(&send);
    // The send is synchronous, so the token and TLS data can be wiped as soon as it returns,
    // before any of the result branches.
    explicit_bzero(headers, sizeof(headers));
    explicit_bzero(&tls, sizeof(tls));
    uint32_t ret = 1u;
    if (sret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestHttpSynSend fail, error: %u", sret);
    } else if (send.status != 200u) {
        NMS_LOG(NMS_LOG_ERROR, "httpRep is not HTTP_RESPONSE_OK, httpRep:%u", send.status);
    } else if (send.recv_body != nullptr) {
        cJSON *root = cJSON_Parse(send.recv_body);
        const cJSON *value = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "value") : nullptr;
        // Accepts {"value":{"enableDeviceInfoReport":true}}. The string "true" or the number 1
        // does not count, because cJSON_IsTrue matches the JSON literal only.
        const cJSON *enable = cJSON_IsObject(value) ? cJSON_GetObjectItemCaseSensitive(value, "enableDeviceInfoReport")
                                                    : nullptr;
        if (value == nullptr) {
            NMS_LOG(NMS_LOG_ERROR, "cJSON_GetObjectItem value fail");
        } else if (enable == nullptr) {
            NMS_LOG(NMS_LOG_ERROR, "cJSON_GetObjectItem enableDeviceInfoReport fail");
        } else if (cJSON_IsTrue(enable)) {
            NMS_LOG(NMS_LOG_INFO, "enableDeviceInfoReport is true");
            ret = 0u;
        }
        cJSON_Delete(root);
    }
    std::free(send.recv_body);
    std::free(send.rsp_headers);
    return ret;
}

// First stage of the report. It returns 0 when the platform agreed and the diagnosis was started;
// the report itself follows in OmNmsProcLocalDiagResult.
uint32_t NmsRestProcUploadDeviceInfo(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen != sizeof(DeviceInfoUploadParam)) {
        NMS_LOG(NMS_LOG_ERROR, "param is invalid %u", msg->dataLen);
        return 1u;
    }
    DeviceInfoUploadParam p;
    std::memcpy(&p, msg->data, sizeof(p));
    uint32_t ret = NmsRestCheckUploadDeviceInfoConfig(&p);
    // This local copy contains the token; the upload later uses the record kept in g_param.
    explicit_bzero(&p, sizeof(p));
    if (ret != 0u) {
        return ret;
    }
    LocalDiagParam diag{};
    diag.diagType = 1u;
    const int dret = VyraOmDiagLocalDiagnose(&diag);
    if (dret != 0) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmDiagLocalDiagnose failed %d", dret);
        return 1u;
    }
    // Raised only after a successful start, so that a failed one does not leave a request pending
    // which an unrelated later diagnosis would answer.
    NmsRestSetDevInfoUploadFlag(true);
    return 0u;
}

namespace {

// Second stage: writes the document, compares it with the kept one, and zips and uploads it if it
// differs. It returns 0 only if an upload was started, so an unchanged report gives 1 as well.
uint32_t RunReport(const uint8_t *entries, uint32_t count)
{
    DevmCpuInfo cpuInfo{};
    std::string cpu;
    // A missing CPU name does not stop the report; the field is then empty.
    if (VyraDevmGetCPUInfo(&cpuInfo) == 0) {
        cpu.assign(cpuInfo.name, strnlen(cpuInfo.name, sizeof(cpuInfo.name)));
    } else {
        NMS_LOG(NMS_LOG_ERROR, "VyraDevmGetCPUInfo failed!");
    }
    const std::string dir = LogDir();
    if (dir.empty()) {
        return 1u;
    }
    const std::string jsonPath = NmsJoinPath(dir, kJsonName);
    const std::string newPath = NmsJoinPath(dir, kNewJsonName);
    const std::string zipPath = NmsJoinPath(dir, kZipName);
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link there does not count as a kept report.
    const bool existed = lstat(jsonPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::string uuid;
    if (existed) {
        NMS_LOG(NMS_LOG_INFO, "json file exist.");
        uuid = UuidOf(jsonPath);
    }
    // With a kept report the new text goes to the second name, leaving the old one intact for the
    // comparison.
    const std::string &target = existed ? newPath : jsonPath;
    NmsServerCfg server{};
    const uint32_t sret = OmRestConfigGetServerInfo(&server);
    if (sret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestConfigGetServerInfo failed %u", sret);
    }
    // Reusing the kept uuid also matters for the comparison: a fresh one would make every document
    // look changed.
    if (uuid.empty() && !MakeUuid(&uuid)) {
        NMS_LOG(NMS_LOG_ERROR, "save device info to file failed");
        return 1u;
    }
    const std::string doc =
        NmsBuildDeviceInfoDocument(entries, count, uuid, sret == 0u ? server.addr : nullptr, cpu.c_str());
    if (doc.empty() || !WriteWhole(target, doc.data(), doc.size())) {
        NMS_LOG(NMS_LOG_ERROR, "save device info to file failed");
        return 1u;
    }
    NMS_LOG(NMS_LOG_INFO, "save device info to file success %s", target.c_str());
    if (existed) {
        unsigned char a[16] = {};
        unsigned char b[16] = {};
        // Both digests must be available and equal for the report to be skipped; if either file
        // cannot be read, the report is sent. The unused new file is overwritten by the next run.
        if (FileMd5(jsonPath, a) && FileMd5(newPath, b) && std::memcmp(a, b, sizeof(a)) == 0) {
            NMS_LOG(NMS_LOG_INFO, "device info is not changed");
            return 1u;
        }
        NMS_LOG(NMS_LOG_INFO, "device info is changed");
    }
    // The archive is made before the rename below, as target may still be the new name, which no
    // longer exists afterwards.
    if (!ZipDeviceInfoFile(zipPath, target)) {
        NMS_LOG(NMS_LOG_ERROR, "ZipDeviceInfoFile fail, ret:%d", 1);
        return 1u;
    }
    if (existed) {
        if (unlink(jsonPath.c_str()) != 0) {
            NMS_LOG(NMS_LOG_ERROR, "remove file failed");
        }
        // The new document takes the kept name before the upload starts, so it is the next
        // baseline and also the file a failed upload removes.
        if (rename(newPath.c_str(), jsonPath.c_str()) != 0) {
            NMS_LOG(NMS_LOG_ERROR, "rename file failed");
        }
    }
    return UploadDeviceInfo(zipPath, jsonPath, uuid);
}

}  // namespace

// Receives the outcome of any local diagnosis: 2 for a malformed message, 0 for a result that no
// report was waiting for, otherwise the result of RunReport.
uint32_t OmNmsProcLocalDiagResult(TagMsgBlock *msg)
{
    uint32_t ret = 0u;
    LocalDiagResult head{};
    if (msg->data == nullptr || msg->dataLen < sizeof(head)) {
        NMS_LOG(NMS_LOG_ERROR, "param is invalid %u", msg->dataLen);
        ret = 2u;
    } else {
        std::memcpy(&head, msg->data, sizeof(head));
        // Computed in 64 bits because a count of 4194304 times 1024 is 2^32, which would become 0
        // in 32 bits and match an empty payload.
        const uint64_t want = static_cast<uint64_t>(head.count) * kEntryLen;
        // Three entries need a resultLen of 3072 and a message of exactly the header plus 3072
        // bytes. This check is what allows the document builder to read all entries without bounds
        // of its own, and it comes before the flag so that a malformed message does not use up the
        // pending report.
        if (head.count > kEntryMax || head.resultLen != want || msg->dataLen != sizeof(head) + want) {
            NMS_LOG(NMS_LOG_ERROR, "param is invalid %u", msg->dataLen);
            ret = 2u;
        } else if (!g_pending.exchange(false)) {
            // The exchange reads and clears the flag in one step, so two results arriving together
            // cannot both produce a report for one request.
            NMS_LOG(NMS_LOG_INFO, "no need to deal.");
        } else {
            ret = RunReport(static_cast<const uint8_t *>(msg->data) + sizeof(head), head.count);
        }
    }
    // A synchronous sender is answered on every path, with an empty reply that does not carry the
    // result.
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
    }
    return ret;
}
