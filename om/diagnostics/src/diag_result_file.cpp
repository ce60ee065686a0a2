// The result file of local diagnoses, merged across runs, with every address-like value masked.
#include <cjson/cJSON.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "diag_internal.h"
#include "vyra_om_log_config.h"

namespace {

std::mutex g_dirMu;
std::string g_resultDir;
bool g_resultDirSet = false;

constexpr size_t kMaskedMax = 48u;
constexpr size_t kIpv4FieldMax = 3u;
constexpr size_t kIpv6FieldMax = 15u;

// strtok-like split: empty fields are skipped.
std::vector<std::string> Split(const std::string &text, char sep)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(sep, i);
        if (j == std::string::npos) {
            j = text.size();
        }
        if (j > i) {
            out.push_back(text.substr(i, j - i));
        }
        i = j + 1u;
    }
    return out;
}

std::string EntryName(const DiagResultEntry &e)
{
    return std::string(e.name, strnlen(e.name, sizeof(e.name)));
}

// The entry's result text parsed, masked and named; null when it does not parse.
cJSON *EntryElement(const DiagResultEntry &e)
{
    cJSON *item = cJSON_ParseWithLength(e.text, strnlen(e.text, sizeof(e.text)));
    if (item == nullptr) {
        return nullptr;
    }
    MaskJsonNode(item);
    (void)cJSON_AddStringToObject(item, "name", EntryName(e).c_str());
    return item;
}

// Reads the existing file; null (logged) when it is missing, unreadable or no JSON.
cJSON *ReadExisting(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rbe");
    if (f == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "existing diag file not found, will create new");
        return nullptr;
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO, "existing diag file found, will merge");
    cJSON *doc = nullptr;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) {
        size = ftell(f);
        rewind(f);
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO, "open existing diag file success: %s", path.c_str());
    if (size < 1) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "invalid file size: %ld", size);
    } else {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "existing file size: %ld", size);
        char *buf = static_cast<char *>(malloc(static_cast<size_t>(size) + 1u));
        if (buf == nullptr) {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "malloc for file content failed, size: %ld", size);
        } else {
            size_t got = fread(buf, 1u, static_cast<size_t>(size), f);
            buf[got] = '\0';
            if (got != static_cast<size_t>(size)) {
                DIAG_LOG(DIAG_SRV_LOG_ERROR, "read file failed, expected: %ld, actual: %zu", size, got);
            } else {
                DIAG_LOG(DIAG_SRV_LOG_INFO, "read file content success, size: %zu", got);
                doc = cJSON_ParseWithLength(buf, got);
                if (doc == nullptr) {
                    DIAG_LOG(DIAG_SRV_LOG_ERROR, "cJSON_Parse existing file failed");
                } else {
                    DIAG_LOG(DIAG_SRV_LOG_INFO, "parse existing JSON success");
                }
            }
            free(buf);
        }
    }
    (void)fclose(f);
    if (doc == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "read existing diag file failed, will create new");
    }
    return doc;
}

// Writes the text beside the file, flushes it to disk and renames it over the file, so a crash
// never leaves half a file and the earlier results are kept until the new ones are complete.
bool WriteAtomically(const std::string &path, const char *text)
{
    const std::string tmp = path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "create file failed");
        return false;
    }
    const size_t len = strlen(text);
    size_t done = 0;
    while (done < len) {
        ssize_t n = write(fd, text + done, len - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    bool ok = done == len && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "write file failed");
        (void)unlink(tmp.c_str());
        return false;
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "write file failed");
        (void)unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

extern "C" void DiagServerSetResultDirForTest(const char *dir)
{
    std::lock_guard<std::mutex> hold(g_dirMu);
    g_resultDirSet = dir != nullptr;
    g_resultDir = dir != nullptr ? dir : "";
}

std::string DiagResultDir()
{
    {
        std::lock_guard<std::mutex> hold(g_dirMu);
        if (g_resultDirSet) {
            return g_resultDir;
        }
    }
    LogForceProperties props;
    memset(&props, 0, sizeof(props));
    uint32_t ret = VyraOmLogForceGetProperties(&props);
    if (ret != 0u) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "Get log properties failed, ret is %d", static_cast<int>(ret));
        return std::string();
    }
    return std::string(props.appDataPath, strnlen(props.appDataPath, sizeof(props.appDataPath)));
}

int MaskIpv4Text(const char *text, char *out, size_t outSize)
{
    if (out != nullptr && outSize > 0u) {
        memset(out, 0, outSize);
    }
    if (text == nullptr || out == nullptr) {
        return 1;
    }
    const size_t len = strlen(text);
    if (len < 7u || len > 15u || strchr(text, '.') == nullptr) {
        return 1;
    }
    std::vector<std::string> fields = Split(text, '.');
    if (fields.size() < 4u) {
        return 1;
    }
    for (size_t i = 0; i < 4u; ++i) {
        if (fields[i].size() > kIpv4FieldMax) {
            return 1;
        }
    }
    int n = snprintf(out, outSize, "%s.**.**.%s", fields[0].c_str(), fields[3].c_str());
    if (n < 0 || static_cast<size_t>(n) >= outSize) {
        memset(out, 0, outSize);
        return 1;
    }
    return 0;
}

std::string MaskAddressText(const std::string &t)
{
    if (t.size() < 2u || t.size() > 45u || (t.find('.') == std::string::npos && t.find(':') == std::string::npos)) {
        return t;
    }
    if (t.find(':') == std::string::npos) {
        if (t.size() < 7u || t.size() > 15u) {
            return t;
        }
        char out[16];
        return MaskIpv4Text(t.c_str(), out, sizeof(out)) == 0 ? std::string(out) : t;
    }
    std::vector<std::string> fields = Split(t, ':');
    if (fields.size() > 8u) {
        fields.resize(8u);
    }
    for (std::string &f : fields) {
        if (f.size() > kIpv6FieldMax) {
            return t;
        }
        if (f.size() > 4u) {
            char out[kIpv6FieldMax + 1u];
            if (MaskIpv4Text(f.c_str(), out, kIpv6FieldMax) != 0) {
                return t;
            }
            f = out;
        }
    }
    const size_t n = fields.size();
    auto field = [&](size_t i) { return i >= 1u && i <= n ? fields[i - 1u] : std::string(); };
    std::string r;
    if (n == 6u) {
        r = field(1) + ":" + field(2) + ":****:****:****:" + field(6);
    } else if (n == 8u) {
        r = field(1) + ":" + field(2) + ":****:****:****:****:" + field(7) + ":" + field(8);
    } else {
        r = field(1) + ":" + field(2) + ":****:****:" + field(n);
    }
    return r.size() + 1u <= kMaskedMax ? r : t;
}

void MaskAddressValue(cJSON *str)
{
    if (!cJSON_IsString(str) || str->valuestring == nullptr) {
        return;
    }
    const std::string masked = MaskAddressText(str->valuestring);
    if (masked != str->valuestring) {
        (void)cJSON_SetValuestring(str, masked.c_str());
    }
}

void MaskJsonNode(cJSON *node)
{
    if (node == nullptr) {
        return;
    }
    if (cJSON_IsObject(node)) {
        cJSON *data = cJSON_GetObjectItemCaseSensitive(node, "data");
        if (cJSON_IsString(data)) {
            MaskAddressValue(data);
        } else if (cJSON_IsObject(data) || cJSON_IsArray(data)) {
            cJSON *c = nullptr;
            cJSON_ArrayForEach(c, data)
            {
                if (cJSON_IsString(c)) {
                    MaskAddressValue(c);
                } else {
                    MaskJsonNode(c);
                }
            }
        }
    }
    if (cJSON_IsObject(node) || cJSON_IsArray(node)) {
        cJSON *c = nullptr;
        cJSON_ArrayForEach(c, node)
        {
            if (cJSON_IsString(c)) {
                MaskAddressValue(c);
            } else if (cJSON_IsObject(c) || cJSON_IsArray(c)) {
                MaskJsonNode(c);
            }
        }
    }
}

cJSON *MakeDiagnosisDocument(const DiagResultEntry *entries, uint32_t count)
{
    cJSON *array = cJSON_CreateArray();
    if (array == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "cJSON_CreateArray failed");
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "result name: %s", EntryName(entries[i]).c_str());
        cJSON *item = EntryElement(entries[i]);
        if (item == nullptr) {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "cJSON_Parse failed");
            continue;
        }
        cJSON_AddItemToArray(array, item);
    }
    cJSON *doc = cJSON_CreateObject();
    if (doc == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "cJSON_CreateObject failed");
        cJSON_Delete(array);
        return nullptr;
    }
    cJSON_AddItemToObject(doc, "diagnosis", array);
    return doc;
}

void SaveLocalDiagResult(const DiagResultEntry *entries, uint32_t count)
{
    DIAG_LOG(DIAG_SRV_LOG_INFO, "start save local diag result to file");
    const std::string dir = DiagResultDir();
    if (dir.empty() || dir.size() + 1u + strlen(DIAG_RESULT_FILE) >= 512u) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "get json file path failed");
        return;
    }
    const std::string path = dir + (dir.back() == '/' ? "" : "/") + DIAG_RESULT_FILE;
    cJSON *doc = ReadExisting(path);
    if (doc != nullptr) {
        cJSON *array = cJSON_GetObjectItemCaseSensitive(doc, "diagnosis");
        if (cJSON_IsArray(array)) {
            DIAG_LOG(DIAG_SRV_LOG_INFO, "start merge %u items into existing diagnosis array", count);
            for (uint32_t i = 0; i < count; ++i) {
                cJSON *item = EntryElement(entries[i]);
                if (item == nullptr) {
                    DIAG_LOG(DIAG_SRV_LOG_ERROR, "cJSON_Parse failed for item %u", i);
                    continue;
                }
                const std::string name = EntryName(entries[i]);
                int index = 0;
                bool replaced = false;
                cJSON *old = nullptr;
                cJSON_ArrayForEach(old, array)
                {
                    const cJSON *n = cJSON_GetObjectItemCaseSensitive(old, "name");
                    if (cJSON_IsString(n) && name == n->valuestring) {
                        replaced = cJSON_ReplaceItemInArray(array, index, item) != 0;
                        break;
                    }
                    ++index;
                }
                if (!replaced) {
                    cJSON_AddItemToArray(array, item);
                }
            }
            DIAG_LOG(DIAG_SRV_LOG_INFO, "merge existing diag file success");
        } else {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "diagnosis array not found or not array, will create new");
            cJSON_Delete(doc);
            doc = nullptr;
        }
    }
    if (doc == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "building new diag JSON");
        doc = MakeDiagnosisDocument(entries, count);
        if (doc == nullptr) {
            return;
        }
    }
    char *text = cJSON_Print(doc);
    cJSON_Delete(doc);
    if (text == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "cJSON_Print failed");
        return;
    }
    if (WriteAtomically(path, text)) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "save local diag result to file success!");
    }
    cJSON_free(text);
}
