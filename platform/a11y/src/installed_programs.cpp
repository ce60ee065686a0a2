// The programs installed on this machine: the package database (dpkg's status file) and the
// application entries of the desktop (freedesktop .desktop files), as names and versions.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "a11y_internal.h"
#include "vyra_a11y.h"

namespace vyra_a11y {
namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The next line of text (without its end), advancing past it.
std::string_view NextLine(std::string_view *text)
{
    const size_t end = text->find('\n');
    std::string_view line = text->substr(0, end);
    text->remove_prefix(end == std::string_view::npos ? text->size() : end + 1);
    return line;
}

struct Stanza {
    std::string_view package;
    std::string_view status;
    std::string_view version;
    std::string_view description;
};

// "install ok installed", "hold ok installed": the last word tells whether it is installed.
bool Installed(std::string_view status)
{
    status = Trim(status);
    const size_t space = status.rfind(' ');
    const std::string_view state = space == std::string_view::npos ? status : status.substr(space + 1);
    return state == "installed";
}

bool VisitStanza(const Stanza &s, const ProgramVisitor &visit)
{
    if (s.package.empty() || !Installed(s.status)) {
        return true;
    }
    const std::string_view name = s.description.empty() ? s.package : s.description;
    return visit(Bounded(name), Bounded(UpstreamVersion(s.version)));
}

// `opened`, when given, gets what the file was when it was opened.
bool ReadFile(const std::string &path, std::string *text, bool *missing, struct stat *opened = nullptr)
{
    *missing = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT || errno == ENOTDIR;
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= VYRA_A11Y_LIST_MAX;
    if (opened != nullptr) {
        *opened = st;
    }
    text->clear();
    char buf[65536];
    while (ok) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (text->size() + static_cast<size_t>(n) > VYRA_A11Y_LIST_MAX) {
            ok = false;  // grew while read
            break;
        }
        text->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

std::vector<std::string> DefaultDirs()
{
    std::vector<std::string> dirs;
    const char *home = getenv("XDG_DATA_HOME");
    if (home != nullptr && home[0] == '/') {
        dirs.push_back(std::string(home) + "/applications");
    } else if (const char *h = getenv("HOME"); h != nullptr && h[0] == '/') {
        dirs.push_back(std::string(h) + "/.local/share/applications");
    }
    const char *data = getenv("XDG_DATA_DIRS");
    std::string_view list = data != nullptr && data[0] != '\0' ? data : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const size_t colon = list.find(':');
        const std::string_view d = list.substr(0, colon);
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        if (!d.empty() && d.front() == '/') {
            dirs.push_back(std::string(d) + "/applications");
        }
    }
    return dirs;
}

// The .desktop files of a folder and of its sub-folders (entries of one vendor sit in one),
// by name; nothing deeper than a few levels, and no link followed into a loop.
void DesktopFiles(const std::string &dir, int depth, std::vector<std::string> *files)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        const std::string path = dir + "/" + n;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (depth < 4) {
                DesktopFiles(path, depth + 1, files);
            }
        } else if (n.size() > 8u && n.compare(n.size() - 8u, 8u, ".desktop") == 0) {
            files->push_back(path);
        }
        if (files->size() >= 65536u) {
            return;
        }
    }
}

using Programs = std::vector<std::pair<std::string, std::string>>;

// What a status file was when it was read: a file dpkg replaced (it writes a new one and renames
// it over the old) has another inode, one written in place another size or change time.
struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileKey Of(const struct stat &st)
    {
        return FileKey{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileKey &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// The packages of the status file read last: the office check asks every few seconds, and a
// machine's status file (a megabyte and more) is read and parsed again only once it changed.
struct StatusCache {
    std::mutex lock;
    std::string path;
    FileKey key;
    std::shared_ptr<const Programs> programs;
};

StatusCache &Cache()
{
    static StatusCache *cache = new StatusCache;
    return *cache;
}

std::atomic<uint64_t> g_statusReads{0};

// The installed packages of the status file at `path`, from the last read while the file is
// unchanged; null when it is missing (*missing) or cannot be read.
std::shared_ptr<const Programs> StatusPrograms(const std::string &path, bool *missing)
{
    *missing = false;
    StatusCache &cache = Cache();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.programs != nullptr && cache.path == path && cache.key == FileKey::Of(st)) {
            return cache.programs;
        }
    }
    std::string text;
    struct stat opened {};
    if (!ReadFile(path, &text, missing, &opened)) {
        return nullptr;
    }
    g_statusReads.fetch_add(1u, std::memory_order_relaxed);
    auto programs = std::make_shared<Programs>();
    (void)ParseDpkgStatus(text, [&](const std::string &n, const std::string &v) {
        programs->emplace_back(n, v);
        return true;
    });
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.path = path;
    cache.key = FileKey::Of(opened);
    cache.programs = programs;
    return programs;
}

// The application entries read last, by path, with what their files were then: a desktop has
// hundreds of entries, and the office check lists them every few seconds. The entries a full
// walk of the folders did not meet again are forgotten after it, so the table holds at most what
// the folders hold.
struct EntryCache {
    struct Entry {
        FileKey key;
        bool shown = false;
        std::string name;
        uint64_t walk = 0;  // the last walk that met the file
    };
    std::mutex lock;
    std::unordered_map<std::string, Entry> entries;
    uint64_t walks = 0;
};

EntryCache &Entries()
{
    static EntryCache *cache = new EntryCache;
    return *cache;
}

std::atomic<uint64_t> g_entryReads{0};

// The shown name of the application entry at `path` (false: not shown), from the last read while
// the file is unchanged. *readable false when the file is missing (*missing) or cannot be read.
bool EntryName(const std::string &path, uint64_t walk, std::string *name, bool *readable, bool *missing)
{
    *readable = true;
    *missing = false;
    EntryCache &cache = Entries();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        std::lock_guard<std::mutex> guard(cache.lock);
        const auto it = cache.entries.find(path);
        if (it != cache.entries.end() && it->second.key == FileKey::Of(st)) {
            it->second.walk = walk;
            *name = it->second.name;
            return it->second.shown;
        }
    }
    std::string text;
    struct stat opened {};
    if (!ReadFile(path, &text, missing, &opened)) {
        *readable = false;
        return false;
    }
    g_entryReads.fetch_add(1u, std::memory_order_relaxed);
    EntryCache::Entry entry;
    entry.key = FileKey::Of(opened);
    entry.shown = ParseDesktopEntry(text, &entry.name);
    entry.walk = walk;
    *name = entry.name;
    const bool shown = entry.shown;
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.entries[path] = std::move(entry);
    return shown;
}

uint64_t BeginEntryWalk()
{
    EntryCache &cache = Entries();
    std::lock_guard<std::mutex> guard(cache.lock);
    return ++cache.walks;
}

void EndEntryWalk(uint64_t walk)
{
    EntryCache &cache = Entries();
    std::lock_guard<std::mutex> guard(cache.lock);
    for (auto it = cache.entries.begin(); it != cache.entries.end();) {
        it = it->second.walk < walk ? cache.entries.erase(it) : std::next(it);
    }
}

}  // namespace

uint64_t DesktopEntryReadsForTest()
{
    return g_entryReads.load(std::memory_order_relaxed);
}

uint64_t DpkgStatusReadsForTest()
{
    return g_statusReads.load(std::memory_order_relaxed);
}

std::string Bounded(std::string_view text)
{
    if (text.size() < VYRA_A11Y_TEXT_MAX) {
        return std::string(text);
    }
    size_t n = VYRA_A11Y_TEXT_MAX - 1u;
    // Not inside a character: back off the continuation bytes and their lead byte.
    if ((static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) {
        while (n > 0u && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) {
            --n;
        }
    }
    return std::string(text.substr(0, n));
}

void CopyOut(std::string_view text, char *out, size_t size)
{
    if (size == 0u) {
        return;
    }
    const size_t n = std::min(text.size(), size - 1u);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::string UpstreamVersion(std::string_view version)
{
    version = Trim(version);
    const size_t colon = version.find(':');
    if (colon != std::string_view::npos) {
        version.remove_prefix(colon + 1);
    }
    const size_t dash = version.rfind('-');
    if (dash != std::string_view::npos) {
        version = version.substr(0, dash);
    }
    return std::string(version);
}

bool ParseDpkgStatus(std::string_view text, const ProgramVisitor &visit)
{
    Stanza s;
    while (!text.empty()) {
        const std::string_view line = NextLine(&text);
        if (Trim(line).empty()) {
            if (!VisitStanza(s, visit)) {
                return false;
            }
            s = Stanza();
            continue;
        }
        // Continuation lines (the long description) name nothing.
        const size_t colon = line.find(':');
        if (line.front() == ' ' || line.front() == '\t' || colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        if (key == "Package") {
            s.package = value;
        } else if (key == "Status") {
            s.status = value;
        } else if (key == "Version") {
            s.version = value;
        } else if (key == "Description") {
            s.description = value;
        }
    }
    return VisitStanza(s, visit);
}

bool ParseDesktopEntry(std::string_view text, std::string *name)
{
    bool inEntry = false;
    bool sawEntry = false;
    bool hidden = false;
    bool application = true;
    bool haveName = false;
    std::string_view found;
    while (!text.empty()) {
        const std::string_view line = Trim(NextLine(&text));
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Only the first group is the entry; the others are its actions.
            if (sawEntry) {
                break;
            }
            inEntry = line == "[Desktop Entry]";
            sawEntry = inEntry;
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        if (key == "Name" && !haveName) {
            found = value;
            haveName = true;
        } else if (key == "Hidden") {
            hidden = value == "true";
        } else if (key == "Type") {
            application = value == "Application";
        }
    }
    if (!sawEntry || !haveName || found.empty() || hidden || !application) {
        return false;
    }
    *name = Bounded(found);
    return true;
}

}  // namespace vyra_a11y

using namespace vyra_a11y;

extern "C" int VyraA11yInstalledPrograms(const VyraA11ySoftwareSources *sources, VyraA11yProgramVisitor visit,
                                         void *ctx)
{
    if (visit == nullptr) {
        return VYRA_A11Y_ERR_PARAM;
    }
    const std::string status =
        sources != nullptr && sources->dpkgStatus != nullptr ? sources->dpkgStatus : "/var/lib/dpkg/status";
    std::vector<std::string> dirs;
    if (sources != nullptr && sources->dirs != nullptr) {
        for (size_t i = 0; i < sources->dirCount; ++i) {
            if (sources->dirs[i] != nullptr) {
                dirs.emplace_back(sources->dirs[i]);
            }
        }
    } else {
        dirs = DefaultDirs();
    }
    const ProgramVisitor visitor = [visit, ctx](const std::string &n, const std::string &v) {
        return visit(ctx, n.c_str(), v.c_str()) == 0;
    };
    int rc = VYRA_A11Y_OK;
    bool missing = false;
    if (!status.empty()) {
        if (const std::shared_ptr<const Programs> packages = StatusPrograms(status, &missing)) {
            for (const auto &[name, version] : *packages) {
                if (!visitor(name, version)) {
                    return VYRA_A11Y_OK;
                }
            }
        } else if (!missing) {
            rc = VYRA_A11Y_ERR_FILE;
        }
    }
    const uint64_t walk = BeginEntryWalk();
    for (const std::string &dir : dirs) {
        std::vector<std::string> files;
        DesktopFiles(dir, 0, &files);
        for (const std::string &f : files) {
            std::string name;
            bool readable = true;
            const bool shown = EntryName(f, walk, &name, &readable, &missing);
            if (!readable) {
                if (!missing) {
                    rc = VYRA_A11Y_ERR_FILE;
                }
                continue;
            }
            if (shown && !visitor(name, std::string())) {
                return rc;
            }
        }
    }
    EndEntryWalk(walk);
    return rc;
}
