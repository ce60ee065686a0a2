// The boot list: reading, checking its signature, parsing its lines and resolving the named
// task mains in the service libraries.


#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "boot_internal.h"
#include "boundsafe.h"
#include "vyra_os_file.h"
#include "vyra_os_mem.h"
#include "vyra_os_verify_signature.h"

namespace vyra_boot {

// Defined with the controller: the entry list and the list's full path.
uint32_t AppendEntries(const std::vector<OsTaskInfo> &entries);
bool KeepBootFilePath(const char *path);

namespace {

constexpr std::string_view kBlanks = " \t\r\n";
constexpr size_t kLibFileMax = 256; // library file name with its suffix and NUL

// Library names are plain names: nothing that could leave the service-library directory.
bool IsPlainLibName(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool IsIdentifier(std::string_view name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    return IsPlainLibName(name);
}

// Directory of this library, the default home of the service libraries.
bool OwnDirectory(std::string *out)
{
    char dir[PATH_MAX];
    if (OsDLibraryDir(reinterpret_cast<const void *>(&OwnDirectory), dir, static_cast<int>(sizeof dir)) != 0) {
        return false;
    }
    *out = dir;
    return true;
}

bool ServiceLibDirectory(std::string *out)
{
    const char *setting = std::getenv(OS_SYSCTRL_LIB_DIR_ENV);
    if (setting != nullptr && setting[0] != '\0') {
        if (setting[0] != '/') {
            BOOT_LOG(OS_LOG_ERROR, "%s is not an absolute path.", OS_SYSCTRL_LIB_DIR_ENV);
            return false;
        }
        *out = setting;
        while (out->size() > 1 && out->back() == '/') {
            out->pop_back();
        }
        return true;
    }
    if (!OwnDirectory(out)) {
        BOOT_LOG(OS_LOG_ERROR, "service library directory unknown.");
        return false;
    }
    return true;
}

// Decimal number, optionally signed; the whole field must be the number.
bool ParseDecimal(std::string_view field, bool allowSign, long *value)
{
    std::string text(field);
    if (text.empty() || (!allowSign && (text[0] == '-' || text[0] == '+'))) {
        return false;
    }
    size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (digits == text.size()) {
        return false;
    }
    for (size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *value = v;
    return true;
}

// Splits a line into fields separated by runs of blanks.
class FieldReader {
public:
    explicit FieldReader(std::string_view line) : rest_(line) {}
    bool Next(std::string *field)
    {
        size_t start = rest_.find_first_not_of(kBlanks);
        if (start == std::string_view::npos) {
            rest_ = {};
            return false;
        }
        rest_.remove_prefix(start);
        size_t end = rest_.find_first_of(kBlanks);
        *field = std::string(rest_.substr(0, end));
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end);
        return true;
    }

private:
    std::string_view rest_;
};

uint32_t ParseLine(std::string_view line, unsigned lineNo, std::vector<OsTaskInfo> *out, TaskMainResolver resolve)
{
    FieldReader fields(line);
    std::string taskName;
    if (!fields.Next(&taskName)) {
        return OS_SYSCTRL_OK; // blank line
    }
    if (taskName.size() > OS_SYSCTRL_NAME_MAX) {
        BOOT_LOG(OS_LOG_ERROR, "taskName err");
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    BOOT_LOG(OS_LOG_DEBUG, "service: %s", taskName.c_str());
    std::string libName;
    std::string funcName;
    if (!fields.Next(&libName) || !fields.Next(&funcName)) {
        BOOT_LOG(OS_LOG_ERROR, "line %u: libName or taskMainFunc missing", lineNo);
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    BOOT_LOG(OS_LOG_DEBUG, "taskMainFunc: %s", funcName.c_str());
    OsTaskEntry entry = nullptr;
    if (resolve(libName.c_str(), funcName.c_str(), &entry) != OS_SYSCTRL_OK || entry == nullptr) {
        BOOT_LOG(OS_LOG_ERROR, "SysctrlGetTaskMain failed, taskMainFunc:%s.", funcName.c_str());
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    std::string field;
    long type = 0;
    if (!fields.Next(&field) || !ParseDecimal(field, false, &type) || type < OS_SYSCTRL_TYPE_MIN ||
        type > OS_SYSCTRL_TYPE_MAX) {
        BOOT_LOG(OS_LOG_ERROR, "line %u: type err", lineNo);
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    BOOT_LOG(OS_LOG_DEBUG, "type: %d", static_cast<int>(type));
    long pri = 0;
    if (!fields.Next(&field) || !ParseDecimal(field, true, &pri)) {
        BOOT_LOG(OS_LOG_ERROR, "line %u: pri err", lineNo);
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    BOOT_LOG(OS_LOG_DEBUG, "pri: %d", static_cast<int>(pri));

    // The list's priority is only logged: every service starts with default scheduling.
    OsTaskInfo info;
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.name, taskName.data(), taskName.size());
    info.entry = entry;
    out->push_back(info);
    return OS_SYSCTRL_OK;
}

struct FileCloser {
    FILE *fp;
    ~FileCloser()
    {
        if (fp != nullptr) {
            (void)OsFclose(fp);
        }
    }
};

struct MemReleaser {
    void *block;
    ~MemReleaser()
    {
        if (block != nullptr) {
            OsMemFree(block);
        }
    }
};

} // namespace

uint32_t SysctrlGetTaskMain(const char *libName, const char *funcName, OsTaskEntry *entry)
{
    if (libName == nullptr || funcName == nullptr || entry == nullptr) {
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    if (!IsPlainLibName(libName)) {
        BOOT_LOG(OS_LOG_ERROR, "libName %s is not a plain library name.", libName);
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    char fileName[kLibFileMax];
    int n = snprintf_s(fileName, sizeof(fileName), sizeof(fileName) - 1, "%s%s", libName,
                       OS_SYSCTRL_LIB_SUFFIX);
    if (n <= 0) {
        BOOT_LOG(OS_LOG_ERROR, "snprintf_s failed, taskName:%s.", libName);
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    BOOT_LOG(OS_LOG_DEBUG, "libName: %s", fileName);
    std::string dir;
    if (!ServiceLibDirectory(&dir)) {
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    std::string fullName = dir + "/" + fileName;
    if (fullName.size() >= PATH_MAX) {
        BOOT_LOG(OS_LOG_ERROR, "library path too long, libName:%s.", fileName);
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    void *handle = OsDLibraryOpen(fullName.c_str());
    if (handle == nullptr) {
        const char *error = OsDLibraryError();
        BOOT_LOG(OS_LOG_ERROR, "OsDLibraryOpen failed, libFullName:%s, error:%s.", fullName.c_str(),
                 error != nullptr ? error : "");
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    void *symbol = IsIdentifier(funcName) ? OsDLibrarySym(handle, funcName) : nullptr;
    if (symbol == nullptr) {
        BOOT_LOG(OS_LOG_ERROR, "OsDLibrarySym failed, taskMainFunc:%s.", funcName);
        (void)OsDLibraryClose(handle);
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    *entry = reinterpret_cast<OsTaskEntry>(symbol);
    return OS_SYSCTRL_OK;
}

uint32_t SysctrlParseFile(const char *content, size_t size, std::vector<OsTaskInfo> *out,
                          TaskMainResolver resolve)
{
    if (content == nullptr || out == nullptr || resolve == nullptr) {
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    std::string_view text(content, strnlen(content, size));
    unsigned lines = 0;
    unsigned lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNo;
        if (line.empty()) {
            continue; // empty pieces between separators are not lines
        }
        ++lines;
        if (line.size() > OS_SYSCTRL_BOOT_LINE_MAX) {
            BOOT_LOG(OS_LOG_ERROR, "line %u longer than %u characters", lineNo, OS_SYSCTRL_BOOT_LINE_MAX);
            return OS_SYSCTRL_ERR_BOOTFILE_READ;
        }
        uint32_t ret = ParseLine(line, lineNo, out, resolve);
        if (ret != OS_SYSCTRL_OK) {
            return ret;
        }
    }
    if (lines == 0) {
        BOOT_LOG(OS_LOG_ERROR, "bootfile has no line");
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    return OS_SYSCTRL_OK;
}

uint32_t SysctrParseBootFile(const char *path)
{
    FileCloser file{OsFopen(path, "rb")};
    if (file.fp == nullptr) {
        BOOT_LOG(OS_LOG_ERROR, "open bootfile failed.");
        return OS_SYSCTRL_ERR_BOOTFILE_OPEN;
    }
    long size = -1;
    if (OsFseek(file.fp, 0, SEEK_END) == 0) {
        size = OsFtell(file.fp);
    }
    if (size < 0 || static_cast<unsigned long>(size) >= UINT32_MAX || OsFseek(file.fp, 0, SEEK_SET) != 0) {
        BOOT_LOG(OS_LOG_ERROR, "OsFread bootfile failed! byteRead is %u", 0u);
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    MemReleaser content{OsMemMallocSetNull(static_cast<size_t>(size) + 1)};
    if (content.block == nullptr) {
        BOOT_LOG(OS_LOG_ERROR, "OsMemMallocSetNull failed!");
        return OS_SYSCTRL_ERR_NOMEM;
    }
    char *text = static_cast<char *>(content.block);
    size_t items = OsFread(text, static_cast<size_t>(size), 1, file.fp);
    if (items != 1) {
        BOOT_LOG(OS_LOG_ERROR, "OsFread bootfile failed! byteRead is %u", static_cast<uint32_t>(items));
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    text[size] = '\0';
    (void)OsFclose(file.fp);
    file.fp = nullptr;

    uint32_t ret = OsVerifySignature(path, static_cast<uint32_t>(std::strlen(path) + 1), text,
                                     static_cast<uint32_t>(size));
    if (ret != 0) {
        BOOT_LOG(OS_LOG_ERROR, "OsVerifySignature failed. ret = 0x%x", ret);
        return ret;
    }
    if (!KeepBootFilePath(path)) {
        BOOT_LOG(OS_LOG_ERROR, "g_bootFileFullPath memcpy_s failed");
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    std::vector<OsTaskInfo> entries;
    ret = SysctrlParseFile(text, static_cast<size_t>(size), &entries);
    if (ret == OS_SYSCTRL_OK) {
        ret = AppendEntries(entries);
    }
    if (ret != OS_SYSCTRL_OK) {
        BOOT_LOG(OS_LOG_ERROR, "SysctrlParseFile failed");
        return OS_SYSCTRL_ERR_BOOTFILE_READ;
    }
    return OS_SYSCTRL_OK;
}

} // namespace vyra_boot
