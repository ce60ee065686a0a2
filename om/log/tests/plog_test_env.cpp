/*
 * Sets up a private environment for the log service tests: temporary folders, captured service
 * lines, a settable clock, and builders for configurations, records and files. The first AppDir()
 * call does the one-time wiring, pointing the service at the temporary folders and installing Sink
 * and CfgSource as its hooks. ResetService() goes through AppDir() first, so a test that starts
 * with it has everything connected. Printed lines gather in g_lines under g_mu until the next
 * reset, while the time in g_now reaches the service only once SetClock() has installed FixedNow.
 */
#include "plog_test_env.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "vyra_om_log_config.h"
#include "vyra_os_log.h"

namespace plogtest {
namespace {

// Never destroyed: service and timer threads still print while the process exits.
std::mutex &g_mu = *new std::mutex;
std::vector<std::string> &g_lines = *new std::vector<std::string>;
std::atomic<int64_t> g_now{0};

// Runs on whichever thread prints, so it shares g_mu with Lines(), HasLine() and ResetService().
void Sink(const char *line)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_lines.emplace_back(line);
}

// The pointer stays valid until the process ends, because the string behind CfgDir() is neither
// changed nor destroyed.
const char *CfgSource()
{
    return CfgDir().c_str();
}

int64_t FixedNow()
{
    return g_now.load();
}

// Empties a folder but leaves the folder itself, so callers that want it gone call rmdir
// afterwards. A path that cannot be opened as a folder is unlinked as a file.
void RemoveTree(const std::string &path)
{
    DIR *d = opendir(path.c_str());
    if (d == nullptr) {
        unlink(path.c_str());
        return;
    }
    while (dirent *e = readdir(d)) {
        // Following "." would recurse without end, and ".." would climb out of the tree.
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        std::string child = path + "/" + e->d_name;
        struct stat st;
        // lstat does not follow links, so a symbolic link to a folder is unlinked and its target
        // keeps its contents.
        if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            RemoveTree(child);
            rmdir(child.c_str());
        } else {
            unlink(child.c_str());
        }
    }
    closedir(d);
}

// Temporary folders of this process, removed when it ends (plain arrays: they outlive every
// static object).
char g_tempDirs[3][64];

void RemoveTempDirs()
{
    for (auto &d : g_tempDirs) {
        // An empty name marks a slot that was never used or whose folder could not be created.
        if (d[0] != '\0') {
            RemoveTree(d);
            rmdir(d);
        }
    }
}

const char *MakeTempDir(int slot, const char *prefix)
{
    const char *base = getenv("TMPDIR");
    // The limit keeps the name within its 64-byte slot: 32 characters of base, a slash, 9 of
    // "plog_home" and 7 of "_XXXXXX" make 49, plus the terminator.
    if (base == nullptr || base[0] == '\0' || strlen(base) > 32u) {
        base = "/tmp";
    }
    snprintf(g_tempDirs[slot], sizeof(g_tempDirs[slot]), "%s/%s_XXXXXX", base, prefix);
    if (mkdtemp(g_tempDirs[slot]) == nullptr) {
        g_tempDirs[slot][0] = '\0';
        return "/tmp";
    }
    // One exit handler covers all slots, so it is registered with the first folder that is
    // created.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(RemoveTempDirs);
    }
    return g_tempDirs[slot];
}

}  // namespace

// The lambda runs once per process, even if several threads arrive together; later calls just
// return the same path.
const std::string &AppDir()
{
    static const std::string dir = [] {
        // Nothing of a test may write outside temporary folders: the OS layer's own log too.
        const char *h = MakeTempDir(0, "plog_home");
        setenv("HOME", h, 1);
        setenv("XDG_STATE_HOME", h, 1);
        (void)OsSetLogPath(h, static_cast<uint32_t>(strlen(h)));
        std::string d = MakeTempDir(1, "plog_app");
        LogForceProperties props;
        // Zeroing first guarantees a terminator, since strncpy copies at most one byte less than
        // the field holds.
        memset(&props, 0, sizeof(props));
        props.level = 4;
        strncpy(props.appDataPath, d.c_str(), sizeof(props.appDataPath) - 1);
        (void)VyraOmLogForceSetProperties(&props);
        PlogSetCfgDirSourceForTest(CfgSource);
        PlogSetPrintSinkForTest(Sink);
        return d;
    }();
    return dir;
}

std::string LogRoot()
{
    return AppDir() + "/vyralog";
}

const std::string &CfgDir()
{
    static const std::string &dir = *new std::string([] {
        std::string d = MakeTempDir(2, "plog_cfg");
        // WriteConfigXml() creates no folders, so om must exist before the first configuration is
        // written.
        mkdir((d + "/om").c_str(), 0755);
        return d;
    }());
    return dir;
}

// The configuration folder is not emptied, so a log_config.xml written by an earlier test in this
// process stays in place.
void ResetService()
{
    (void)AppDir();
    PlogResetForTest();
    PlogSetPrintLevel(4);
    PlogSetClockForTest(nullptr);
    RemoveTree(AppDir());
    // Taken only after the service calls: Sink locks the same mutex, and a line printed on this
    // thread while holding it would deadlock. Clearing last also drops whatever the reset itself
    // printed.
    std::lock_guard<std::mutex> lock(g_mu);
    g_lines.clear();
}

void StartRegistries()
{
    (void)ModuleListInit();
    (void)CreateLogServerInit();
    uint8_t id = 0;
    (void)RegModuleName("config", 6, &id);
}

CreateLogConfig CustomEntry(const std::string &name, uint32_t fileNum, uint32_t fileSize)
{
    CreateLogConfig e;
    memset(&e, 0, sizeof(e));
    e.maxSize = 512;
    e.fileNum = fileNum;
    e.fileSize = fileSize;
    strncpy(e.name, name.c_str(), sizeof(e.name) - 1);
    return e;
}

void FuzzCheck(bool ok, const char *target, const char *what)
{
    if (!ok) {
        fprintf(stderr, "%s: %s\n", target, what);
        abort();
    }
}

// Has an effect only before the first AppDir() or CfgDir() call, as TMPDIR is read when a folder
// is created. A TMPDIR that is already set wins.
void FuzzUseMemoryTemp()
{
    if (getenv("TMPDIR") == nullptr && access("/dev/shm", W_OK) == 0) {
        setenv("TMPDIR", "/dev/shm", 1);
    }
}

// Returns a copy, so the caller can walk it while other threads go on printing.
std::vector<std::string> Lines()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return g_lines;
}

bool HasLine(const std::string &part)
{
    std::lock_guard<std::mutex> lock(g_mu);
    return std::any_of(g_lines.begin(), g_lines.end(),
                       [&](const std::string &l) { return l.find(part) != std::string::npos; });
}

PlogConfig MakeConfig(uint32_t cacheSize, uint32_t fileSize, uint32_t fileNum)
{
    PlogConfig cfg;
    // Defaults go in first; the assignments below then replace just the values the tests depend
    // on.
    PlogConfigDefaults(&cfg);
    cfg.ulMaxLogLen = PLOG_START_MAX_LOG_LEN;
    cfg.ulPrivBufNum = PLOG_START_PRIV_BUF_NUM;
    for (uint32_t i = 0; i < PLOG_TYPE_NUM; ++i) {
        cfg.astTypeCfg[i].ulCacheSize = cacheSize;
        cfg.astTypeCfg[i].ulFileSize = fileSize;
        // The folder limit is the room for fileNum full files: 2048 bytes and 9 files give 18432.
        // The product is 32-bit and wraps beyond that range.
        cfg.astTypeCfg[i].ulDirSize = fileSize * fileNum;
        snprintf(cfg.astTypeCfg[i].acFolder, sizeof(cfg.astTypeCfg[i].acFolder), "%s/t%u", LogRoot().c_str(), i);
    }
    return cfg;
}

void MakeTypeDirs(const PlogConfig &cfg)
{
    // mkdir makes a single level, so the root must come before the type folders. Results are
    // ignored, so folders that already exist do no harm.
    mkdir(LogRoot().c_str(), 0750);
    for (uint32_t i = 0; i < PLOG_TYPE_NUM; ++i) {
        mkdir(cfg.astTypeCfg[i].acFolder, 0740);
    }
}

PLogInfo MakeRecord(uint16_t type, const std::string &text, uint8_t moduleId, uint32_t seconds, uint32_t line)
{
    PLogInfo r;
    memset(&r, 0, sizeof(r));
    r.moduleId = moduleId;
    r.level = 3;
    r.seconds = seconds;
    r.microseconds = 123456;
    r.pid = 4120;
    r.tid = 4388;
    r.logType = type;
    strncpy(r.fileName, "cfgmain.c", sizeof(r.fileName) - 1);
    r.line = line;
    strncpy(r.text, text.c_str(), sizeof(r.text) - 1);
    // Measured on the stored text, so the length matches what was kept when a long text is cut to
    // the field size.
    r.textLength = static_cast<uint16_t>(strnlen(r.text, sizeof(r.text)));
    return r;
}

std::vector<std::string> ListDir(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (d == nullptr) {
        return out;
    }
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            out.emplace_back(e->d_name);
        }
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// A missing file reads as an empty string, so callers cannot tell it from an empty file.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> ReadLines(const std::string &path)
{
    std::vector<std::string> out;
    std::istringstream in(ReadFile(path));
    std::string l;
    // getline drops the line ends and also returns a last line without one: "a\nb" gives two
    // entries.
    while (std::getline(in, l)) {
        out.push_back(l);
    }
    return out;
}

void WriteFile(const std::string &path, const std::string &data)
{
    // Existing content is replaced. The stream closes on return, so the data can be read or its
    // size checked right after the call.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

void SetMtime(const std::string &path, int64_t seconds)
{
    struct timeval tv[2];
    tv[0].tv_sec = seconds;
    tv[0].tv_usec = 0;
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    tv[1] = tv[0];
    utimes(path.c_str(), tv);
}

void WriteConfigXml(const std::string &xml)
{
    WriteFile(CfgDir() + "/om/log_config.xml", xml);
}

std::string ConfigXml(const std::string &modeElem, const std::string &extraModules, const std::string &tail)
{
    static const char *kFolders[] = {"/oper", "/system", "/security", "/debug",
                                     "/secufunc", "/running", "/except", "/critical"};
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logCnfigData>\n" + modeElem + "<logBaseInfo>\n";
    for (const char *f : kFolders) {
        x += std::string("<t><cacheSize>131072</cacheSize><fileSize>262144</fileSize><fileNum>3</fileNum>"
                         "<folderName>") + f + "</folderName></t>\n";
    }
    x += "</logBaseInfo>\n<modules>\n"
         "<m><name>AppService.log</name><maxSize>512</maxSize><fileNum>3</fileNum><fileSize>524288</fileSize></m>\n"
         "<m><name>slave.log</name><maxSize>256</maxSize><fileNum>2</fileNum><fileSize>524288</fileSize></m>\n" +
         extraModules + "</modules>\n" + tail + "</logCnfigData>\n";
    return x;
}

void SetClock(int64_t seconds)
{
    // Stored before the hook is installed, so the service cannot pick up the earlier value through
    // it.
    g_now.store(seconds);
    PlogSetClockForTest(FixedNow);
}

std::string LocalStamp(uint32_t seconds)
{
    time_t t = seconds;
    struct tm tmv;
    localtime_r(&t, &tmv);
    char buf[64];
    strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tmv);
    return buf;
}

}  // namespace plogtest
