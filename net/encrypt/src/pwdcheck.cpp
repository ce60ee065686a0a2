// Password rules and the weak-password lists.
#include "vyra_pwdcheck.h"

#include "pwdcheck_internal.h"
#include "vyra_encrypt.h"
#include "vyra_os_file.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tinyxml2.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {

// Judges passwords by length, character classes, likeness to the user name and repeated
// characters, and looks them up in two lists of weak passwords. The product list is read below the
// configuration root and the imported list below the data root. VyraWeakListPwdCheck loads both
// from disk for each check, so a changed file counts from the next check on. An import writes a
// temporary file, parses it and only then renames it over the current list. The checks return 0
// for an accepted password and 1 otherwise.
constexpr size_t kEntrySize = VYRA_WEAK_PSW_MAX_LEN + 1;

// Entries have a fixed size and are padded with zeros, so each one ends in a NUL even at the
// maximum length.
struct WeakList {
    std::vector<std::array<char, kEntrySize>> entries;
};

WeakList g_productList;
WeakList g_importedList;
std::shared_mutex g_listLock;
std::mutex g_rootLock;
// Both roots are read and written under g_rootLock only. An empty string means that the default
// root applies.
std::string g_configRoot;
std::string g_dataRoot;
std::once_flag g_importSemOnce;
sem_t g_semWeakPsw;
bool g_semReady = false;

std::string DefaultRoot()
{
    char buf[4096];
    // Without a state directory the paths become relative to the current working directory.
    return OsGetStateDir(buf, sizeof(buf)) == 0 ? std::string(buf) : std::string(".");
}

std::string ConfigRoot()
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    // Returns a copy, so the lock is no longer held when the caller builds its path.
    return g_configRoot.empty() ? DefaultRoot() : g_configRoot;
}

std::string DataRoot()
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    return g_dataRoot.empty() ? DefaultRoot() : g_dataRoot;
}

std::string ProductListPath()
{
    return ConfigRoot() + "/om/weakpsw.xml";
}

std::string ImportDir()
{
    return DataRoot() + "/weakpsw/";
}

std::string ImportedListPath()
{
    return ImportDir() + "weakpsw.xml";
}

// Counts which of four classes occur: digits, ASCII capitals, ASCII small letters and everything
// else. Spaces and the bytes of non-ASCII characters count as special. "Abc12345" gives 3. Only
// the classes found are logged, not the password.
uint32_t CountClasses(const char *password)
{
    bool digit = false, upper = false, lower = false, special = false;
    for (const char *p = password; *p != '\0'; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c >= 'A' && c <= 'Z') {
            upper = true;
        } else if (c >= 'a' && c <= 'z') {
            lower = true;
        } else {
            special = true;
        }
    }
    EncryptBlankPrint(digit ? "Number included. \n" : "Number Not included. \n");
    EncryptBlankPrint(upper ? "Upper Letter included. \n" : "Upper Letter Not included. \n");
    EncryptBlankPrint(lower ? "Lower Letter included. \n" : "Lower Letter Not included. \n");
    EncryptBlankPrint(special ? "Special Char included. \n" : "Special Char Not included. \n");
    uint32_t count = (digit ? 1 : 0) + (upper ? 1 : 0) + (lower ? 1 : 0) + (special ? 1 : 0);
    EncryptBlankPrint("Check Cnt[%d] OK \n", static_cast<int>(count));
    return count;
}

bool ThreeInARow(const char *p, size_t len)
{
    // Starting at 2 keeps both look-backs in range and lets shorter strings pass. "aabaa" passes,
    // while "baaa" is caught at i = 3.
    for (size_t i = 2; i < len; ++i) {
        if (p[i] == p[i - 1] && p[i] == p[i - 2]) {
            return true;
        }
    }
    return false;
}

// Loads a list file into list; an empty list on every failure.
uint32_t LoadList(const char *path, WeakList *list)
{
    list->entries.clear();
    EncryptBlankPrint("udwFileBufLen = %d.", 0);
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLError err = doc.LoadFile(path);
    uint32_t ret = 1;
    if (err != tinyxml2::XML_SUCCESS) {
        EncryptBlankPrint("xmlParseFile fail, errno:%d, xmlerr:%d", errno, static_cast<int>(err));
        EncryptBlankPrint("Parse Xml File fail, ulRet = %d.", static_cast<int>(err));
    } else if (doc.RootElement() == nullptr) {
        EncryptBlankPrint("xmlDocGetRootElement fail");
    } else if (std::strcmp(doc.RootElement()->Name(), "weakpswlist") != 0) {
        EncryptBlankPrint("err root node:%s", doc.RootElement()->Name());
    } else {
        const tinyxml2::XMLElement *root = doc.RootElement();
        int count = 0;
        for (const auto *c = root->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
            count++;
        }
        EncryptBlankPrint("GetNodeChildNum, Num =%d", count);
        // A root without children is a valid, empty list, not a failure.
        if (count == 0) {
            EncryptBlankPrint("GetNodeChildNum childnum = 0, return.");
            return 0;
        }
        try {
            // Reserving for all children up front puts the allocation inside the try block; the
            // push_back calls further down then need no new memory.
            list->entries.reserve(static_cast<size_t>(count));
        } catch (const std::bad_alloc &) {
            EncryptBlankPrint("Malloc pstCloudcertInfo fail.");
            EncryptBlankPrint("Parse weak psw xml fail.");
            return 1;
        }
        ret = 0;
        uint32_t index = 0;
        for (const auto *c = root->FirstChildElement(); c != nullptr; c = c->NextSiblingElement(), ++index) {
            EncryptBlankPrint("pstChildNode != nullptr.");
            // One foreign element rejects the whole file, not just that entry.
            if (std::strcmp(c->Name(), "weakpsw") != 0) {
                EncryptBlankPrint("cmp %s is not weakpsw", c->Name());
                ret = 1;
                break;
            }
            const char *text = c->GetText();
            size_t len = text != nullptr ? std::strlen(text) : 0;
            // An entry must have between 1 and VYRA_WEAK_PSW_MAX_LEN bytes. This also keeps the
            // memcpy below inside the entry and leaves its last byte as the NUL.
            if (len == 0 || len > VYRA_WEAK_PSW_MAX_LEN) {
                EncryptBlankPrint("weakpsw[%u] too long or is 0", index);
                ret = 1;
                break;
            }
            std::array<char, kEntrySize> entry{};
            std::memcpy(entry.data(), text, len);
            list->entries.push_back(entry);
        }
        if (ret != 0) {
            // Drops the entries read before the bad one, so a rejected file does not leave half a
            // list.
            list->entries.clear();
        }
    }
    if (ret != 0) {
        EncryptBlankPrint("Parse weak psw xml fail.");
    }
    return ret;
}

uint32_t LoadLogged(const char *path, WeakList *list)
{
    uint32_t r = LoadList(path, list);
    EncryptBlankPrint(r != 0 ? "Get weak psw list fail." : "Get weak psw list scc.");
    return r;
}

bool InList(const WeakList &list, const char *password, size_t len)
{
    for (const auto &e : list.entries) {
        // Only an exact match counts, including upper and lower case. Comparing the lengths first
        // keeps memcmp within the entry, whatever the length of the password.
        if (std::strlen(e.data()) == len && std::memcmp(e.data(), password, len) == 0) {
            return true;
        }
    }
    return false;
}

// The temporary file of an import: a fresh name in the list's folder, mode 0600.
int OpenTemporary(const std::string &dir, std::string *path)
{
    std::string pattern = dir + "weakpsw_bak.XXXXXX";
    // mkstemp writes the chosen name over the X characters, so it needs a writable, terminated
    // copy. Using the list's own folder keeps both names on one file system, which the later
    // rename depends on.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd >= 0) {
        *path = name.data();
    }
    return fd;
}

bool WriteAll(int fd, const char *data, uint32_t length)
{
    while (length > 0) {
        // write may take only part of the data: if 4 of 10 bytes go out, the next round sends 6
        // from data + 4. An interrupted call is repeated, and a result of 0 counts as failure so
        // that the loop cannot spin.
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        length -= static_cast<uint32_t>(n);
    }
    return true;
}

}  // namespace

uint32_t PwdLoadWeakListForTest(const char *path, std::vector<std::string> *entries)
{
    // Loads into a list of its own, so the lists used by the checks stay as they are.
    WeakList list;
    uint32_t r = LoadList(path, &list);
    entries->clear();
    for (const auto &e : list.entries) {
        entries->emplace_back(e.data());
    }
    return r;
}

std::string PwdProductListPathForTest()
{
    return ProductListPath();
}

std::string PwdImportedListPathForTest()
{
    return ImportedListPath();
}

extern "C" {

uint32_t VyraPwdCheckSetWeakPswRoots(const char *configRoot, const char *dataRoot)
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    // A null argument leaves that root unchanged, while an empty string brings back the default.
    if (configRoot != nullptr) {
        g_configRoot = configRoot;
    }
    if (dataRoot != nullptr) {
        g_dataRoot = dataRoot;
    }
    return 0;
}

uint32_t VyraNormalPwdCheck(const char *password)
{
    if (password == nullptr) {
        return 1;
    }
    size_t len = std::strlen(password);
    // Lengths are counted in bytes, so a non-ASCII character in UTF-8 counts more than once.
    if (len < 8 || len > 64) {
        EncryptBlankPrint("PassWord Len Invalid. \n");
        return 1;
    }
    // "abcdefgh" has one class and fails; "abcdefg1" has two and passes.
    if (CountClasses(password) < 2) {
        EncryptBlankPrint("PassWord Char Invalid. \n");
        return 1;
    }
    return 0;
}

uint32_t VyraUserPwdCheck(const char *password, const char *userName, uint32_t limit, uint32_t *reason)
{
    // Invalid arguments return 1 without setting *reason, so callers should give it a known value
    // first. After that, the first broken rule decides the reason.
    if (password == nullptr || userName == nullptr || reason == nullptr || limit > 79) {
        return 1;
    }
    size_t len = std::strlen(password);
    if (len < 8) {
        *reason = VYRA_PWD_TOO_SHORT;
        return 1;
    }
    if (len > 32) {
        *reason = VYRA_PWD_TOO_LONG;
        return 1;
    }
    if (CountClasses(password) < 3) {
        *reason = VYRA_PWD_FEW_CLASSES;
        return 1;
    }
    size_t userLen = std::strlen(userName);
    if (userLen == len && std::memcmp(password, userName, len) == 0) {
        *reason = VYRA_PWD_IS_USER_NAME;
        return 1;
    }
    if (userLen == len) {
        bool reversed = true;
        for (size_t i = 0; i < len && reversed; ++i) {
            // For the user name "Abc12345" the password "54321cbA" is refused: password[0] equals
            // userName[7], and so on to the end. A name that reads the same both ways has already
            // been caught by the check for equality.
            reversed = password[i] == userName[len - 1 - i];
        }
        if (reversed) {
            EncryptBlankPrint("The Pwd is the same to the UserName'reverse. \n");
            *reason = VYRA_PWD_IS_USER_NAME_REVERSED;
            return 1;
        }
    }
    if (ThreeInARow(password, len)) {
        *reason = VYRA_PWD_THREE_REPEATED;
        return 1;
    }
    EncryptBlankPrint("the NewPwd is OK. \n");
    return 0;
}

uint32_t VyraInitWeakPswList(const char *path)
{
    EncryptBlankPrint("Begin init weak psw list.");
    std::string file = path != nullptr ? std::string(path) : ProductListPath();
    uint32_t r = LoadLogged(file.c_str(), &g_productList);
    if (r != 0) {
        EncryptBlankPrint("Parse origin weak psw list fail.");
    }
    return r;
}

uint32_t VyraWeakListPwdCheck(const char *password, uint32_t *reason)
{
    if (password == nullptr || reason == nullptr) {
        return 1;
    }
    // The lock is exclusive because a check is not a pure read: it clears and refills both lists
    // before searching them.
    std::unique_lock<std::shared_mutex> lock(g_listLock);
    uint32_t impRet = LoadLogged(ImportedListPath().c_str(), &g_importedList);
    EncryptBlankPrint("Begin init weak psw list.");
    uint32_t oriRet = LoadLogged(ProductListPath().c_str(), &g_productList);
    if (oriRet != 0) {
        EncryptBlankPrint("Parse origin weak psw list fail.");
    }
    // A failed load does not end the check. That list is simply empty and matches nothing, for
    // instance before the first import, and the other list still decides.
    if (oriRet != 0 || impRet != 0) {
        EncryptBlankPrint("parse weak psw failed, udwRet=%u", oriRet != 0 ? oriRet : impRet);
    }
    size_t len = std::strlen(password);
    bool weak = InList(g_importedList, password, len) || InList(g_productList, password, len);
    EncryptBlankPrint("udwOriRet = %d, udwImpRet = %d", static_cast<int>(oriRet), static_cast<int>(impRet));
    if (weak) {
        EncryptBlankPrint("The input psw is in the weak psw list.");
        EncryptBlankPrint("The Input pwd is in the weak pwd list, do not change pwd.");
        *reason = VYRA_PWD_IN_WEAK_LIST;
        return 1;
    }
    return 0;
}

uint32_t VyraPwdCheckImportWeakPswFile(const char *data, uint32_t length)
{
    if (data == nullptr) {
        return 1;
    }
    // The semaphore is set up once per process. If that fails, g_semReady stays false and later
    // imports fail as well.
    std::call_once(g_importSemOnce, [] {
        int r = sem_init(&g_semWeakPsw, 0, 1);
        g_semReady = r == 0;
        if (!g_semReady) {
            EncryptBlankPrint("Init g_semWeakPsw result = %d", r);
        }
    });
    if (!g_semReady) {
        return 1;
    }
    // A signal can interrupt the wait, in which case it starts again; going on without the
    // semaphore would let two imports overlap.
    while (sem_wait(&g_semWeakPsw) != 0 && errno == EINTR) {
    }
    // Posts the semaphore on every way out of the function, so the early returns below cannot
    // block the next import.
    struct SemRelease {
        ~SemRelease() { sem_post(&g_semWeakPsw); }
    } release;

    std::string dir = ImportDir();
    std::string temp;
    int fd = OpenTemporary(dir, &temp);
    if (fd < 0) {
        // The folder is created only after the first attempt has failed, as it does before the
        // first import; then the temporary file is tried once more.
        if (OsMkDirs(dir.c_str(), 0700) != 0) {
            EncryptBlankPrint("KSOP_MkDir error!");
            return 1;
        }
        fd = OpenTemporary(dir, &temp);
        if (fd < 0) {
            EncryptBlankPrint("Open file error!");
            return 1;
        }
    }
    if (!WriteAll(fd, data, length)) {
        EncryptBlankPrint("Write file error!");
        close(fd);
        unlink(temp.c_str());
        return 1;
    }
    // Some file systems report a failed write only on close, so its result decides too.
    if (close(fd) != 0) {
        EncryptBlankPrint("Close file error!");
        unlink(temp.c_str());
        return 1;
    }
    // Parsing the temporary file is the test of the imported data, and it has to come before the
    // rename. Empty data fails here, while a weakpswlist root without children passes and makes
    // the imported list empty.
    uint32_t r = LoadLogged(temp.c_str(), &g_importedList);
    if (r != 0) {
        EncryptBlankPrint("import weak psw fail");
        unlink(temp.c_str());
        return 1;
    }
    // The new list replaces the old one in one step; a failure leaves the old file in place.
    std::string list = ImportedListPath();
    if (rename(temp.c_str(), list.c_str()) != 0) {
        EncryptBlankPrint("import weak psw fail");
        unlink(temp.c_str());
        return 1;
    }
    // The temporary file came with mode 0600, which the rename keeps. A failed chmod is only
    // logged, because the new list is already in place.
    int modeRet = chmod(list.c_str(), 0744);
    EncryptBlankPrint("import weak psw success, %d, %d", modeRet, modeRet != 0 ? errno : 0);
    return 0;
}

}  // extern "C"
