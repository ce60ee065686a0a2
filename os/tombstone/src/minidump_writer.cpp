#include "minidump_writer.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vyra::tombstone {
namespace {

// ---- On-disk records of the minidump format (little endian, packed to 4 as the format is) ----
#pragma pack(push, 4)
struct MdLocation {
    uint32_t dataSize;
    uint32_t rva;
};
struct MdHeader {
    uint32_t signature;
    uint32_t version;
    uint32_t numberOfStreams;
    uint32_t streamDirectoryRva;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint64_t flags;
};
struct MdDirectory {
    uint32_t streamType;
    MdLocation location;
};
struct MdMemoryDescriptor {
    uint64_t startOfMemoryRange;
    MdLocation memory;
};
struct MdThread {
    uint32_t threadId;
    uint32_t suspendCount;
    uint32_t priorityClass;
    uint32_t priority;
    uint64_t teb;
    MdMemoryDescriptor stack;
    MdLocation threadContext;
};
struct MdFixedFileInfo {
    uint32_t words[13];
};
struct MdModule {
    uint64_t baseOfImage;
    uint32_t sizeOfImage;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint32_t moduleNameRva;
    MdFixedFileInfo versionInfo;
    MdLocation cvRecord;
    MdLocation miscRecord;
    uint64_t reserved0;
    uint64_t reserved1;
};
struct MdException {
    uint32_t exceptionCode;
    uint32_t exceptionFlags;
    uint64_t exceptionRecord;
    uint64_t exceptionAddress;
    uint32_t numberParameters;
    uint32_t unusedAlignment;
    uint64_t exceptionInformation[15];
};
struct MdExceptionStream {
    uint32_t threadId;
    uint32_t alignment;
    MdException exceptionRecord;
    MdLocation threadContext;
};
struct MdSystemInfo {
    uint16_t processorArchitecture;
    uint16_t processorLevel;
    uint16_t processorRevision;
    uint8_t numberOfProcessors;
    uint8_t productType;
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    uint32_t csdVersionRva;
    uint16_t suiteMask;
    uint16_t reserved2;
    uint32_t vendorId[3];
    uint32_t versionInformation;
    uint32_t featureInformation;
    uint32_t amdExtendedCpuFeatures;
};
// The x86-64 thread context as the format stores it.
struct MdContextAmd64 {
    uint64_t pHome[6];
    uint32_t contextFlags;
    uint32_t mxCsr;
    uint16_t segCs, segDs, segEs, segFs, segGs, segSs;
    uint32_t eFlags;
    uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
    uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip;
    uint8_t fltSave[512];
    uint8_t vectorRegister[26 * 16];
    uint64_t vectorControl;
    uint64_t debugControl;
    uint64_t lastBranchToRip;
    uint64_t lastBranchFromRip;
    uint64_t lastExceptionToRip;
    uint64_t lastExceptionFromRip;
};
#pragma pack(pop)

static_assert(sizeof(MdHeader) == 32, "minidump header");
static_assert(sizeof(MdDirectory) == 12, "stream directory entry");
static_assert(sizeof(MdThread) == 48, "thread record");
static_assert(sizeof(MdModule) == 108, "module record");
static_assert(sizeof(MdExceptionStream) == 168, "exception stream");
static_assert(sizeof(MdSystemInfo) == 56, "system info stream");
static_assert(sizeof(MdContextAmd64) == 1232, "x86-64 context");
static_assert(offsetof(MdContextAmd64, rip) == 248, "x86-64 context rip");
static_assert(offsetof(MdContextAmd64, fltSave) == 256, "x86-64 context float area");

constexpr uint32_t kSignature = 0x504D444D; // "MDMP"
constexpr uint32_t kVersion = 0xA793;
constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kMemoryListStream = 5;
constexpr uint32_t kExceptionStream = 6;
constexpr uint32_t kSystemInfoStream = 7;
constexpr uint32_t kLinuxMapsStream = 0x47670009;
constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
constexpr uint32_t kContextAmd64Full = 0x0010000F; // control, integer, segments, float

constexpr size_t kMaxThreads = 512;
constexpr size_t kMaxModules = 1024;
constexpr size_t kStackBytes = 64 * 1024;
constexpr size_t kRedZone = 128;
constexpr size_t kMapsBytes = 512 * 1024;
constexpr size_t kNameBytes = 256 * 1024;

// Everything the writer needs, reserved up front (static storage: no heap at crash time).
struct Scratch {
    MdThread threads[kMaxThreads];
    MdModule modules[kMaxModules];
    uint8_t stack[kStackBytes];
    char maps[kMapsBytes];
    uint8_t names[kNameBytes]; // module names as length-prefixed UTF-16
};
Scratch *g_scratch = nullptr;

// Appends bytes to the file and tracks the offset (the next RVA).
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}
    uint32_t offset() const { return offset_; }
    bool ok() const { return ok_; }
    uint32_t Write(const void *data, size_t len)
    {
        uint32_t at = offset_;
        const char *p = static_cast<const char *>(data);
        size_t left = len;
        while (ok_ && left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ok_ = false;
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        offset_ += static_cast<uint32_t>(len);
        return at;
    }
    void Align4()
    {
        static const uint8_t zeros[4] = {};
        if (offset_ % 4 != 0) {
            Write(zeros, 4 - offset_ % 4);
        }
    }
    // Overwrites bytes already written (for the directory, written last).
    void WriteAt(uint32_t at, const void *data, size_t len)
    {
        if (ok_ && ::pwrite(fd_, data, len, at) != static_cast<ssize_t>(len)) {
            ok_ = false;
        }
    }

private:
    int fd_;
    uint32_t offset_ = 0;
    bool ok_ = true;
};

// Copies memory of this process without faulting on unmapped addresses.
size_t SafeCopy(void *dst, uint64_t src, size_t len)
{
    struct iovec local = {dst, len};
    struct iovec remote = {reinterpret_cast<void *>(src), len};
    ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void FillContext(MdContextAmd64 &out, const CrashRecord &crash)
{
    std::memset(&out, 0, sizeof out);
    out.contextFlags = kContextAmd64Full;
    const greg_t *g = crash.context.uc_mcontext.gregs;
    out.rax = static_cast<uint64_t>(g[REG_RAX]);
    out.rcx = static_cast<uint64_t>(g[REG_RCX]);
    out.rdx = static_cast<uint64_t>(g[REG_RDX]);
    out.rbx = static_cast<uint64_t>(g[REG_RBX]);
    out.rsp = static_cast<uint64_t>(g[REG_RSP]);
    out.rbp = static_cast<uint64_t>(g[REG_RBP]);
    out.rsi = static_cast<uint64_t>(g[REG_RSI]);
    out.rdi = static_cast<uint64_t>(g[REG_RDI]);
    out.r8 = static_cast<uint64_t>(g[REG_R8]);
    out.r9 = static_cast<uint64_t>(g[REG_R9]);
    out.r10 = static_cast<uint64_t>(g[REG_R10]);
    out.r11 = static_cast<uint64_t>(g[REG_R11]);
    out.r12 = static_cast<uint64_t>(g[REG_R12]);
    out.r13 = static_cast<uint64_t>(g[REG_R13]);
    out.r14 = static_cast<uint64_t>(g[REG_R14]);
    out.r15 = static_cast<uint64_t>(g[REG_R15]);
    out.rip = static_cast<uint64_t>(g[REG_RIP]);
    out.eFlags = static_cast<uint32_t>(g[REG_EFL]);
    uint64_t csgsfs = static_cast<uint64_t>(g[REG_CSGSFS]);
    out.segCs = static_cast<uint16_t>(csgsfs & 0xFFFF);
    out.segGs = static_cast<uint16_t>((csgsfs >> 16) & 0xFFFF);
    out.segFs = static_cast<uint16_t>((csgsfs >> 32) & 0xFFFF);
    static_assert(sizeof(crash.fpState) == sizeof(out.fltSave), "fxsave area");
    std::memcpy(out.fltSave, &crash.fpState, sizeof out.fltSave);
    out.mxCsr = crash.fpState.mxcsr;
}

struct ThreadIds {
    uint32_t *ids;
    size_t count;
    size_t max;
    pid_t crashing;
};

void AddThread(const char *name, void *ctx)
{
    auto *list = static_cast<ThreadIds *>(ctx);
    char *end = nullptr;
    long tid = std::strtol(name, &end, 10);
    if (end != name && *end == '\0' && tid != list->crashing && list->count < list->max) {
        list->ids[list->count++] = static_cast<uint32_t>(tid);
    }
}

// Thread ids of the process, the crashing one first.
size_t ListThreads(pid_t crashing, uint32_t *ids, size_t max)
{
    ThreadIds list{ids, 1, max, crashing};
    ids[0] = static_cast<uint32_t>(crashing);
    ForEachDirEntry("/proc/self/task", AddThread, &list);
    return list.count;
}

size_t ReadMaps(char *buf, size_t max)
{
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    size_t used = 0;
    while (used < max) {
        ssize_t n = ::read(fd, buf + used, max - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    return used;
}

struct ModuleWalk {
    size_t count = 0;
    size_t namesUsed = 0;
    uint32_t nameOffset[kMaxModules];
};

// Stores one loaded object: its lowest and highest loaded segment give base and size.
int CollectModule(struct dl_phdr_info *info, size_t, void *data)
{
    auto *walk = static_cast<ModuleWalk *>(data);
    if (walk->count >= kMaxModules) {
        return 1;
    }
    uint64_t low = UINT64_MAX;
    uint64_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) {
            continue;
        }
        uint64_t start = info->dlpi_addr + ph.p_vaddr;
        uint64_t end = start + ph.p_memsz;
        low = start < low ? start : low;
        high = end > high ? end : high;
    }
    if (low == UINT64_MAX) {
        return 0;
    }
    const char *name = info->dlpi_name;
    char exe[512];
    if (name == nullptr || name[0] == '\0') {
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        exe[n > 0 ? n : 0] = '\0';
        name = exe;
    }
    // Name as the format's string: u32 byte length, then UTF-16 (ASCII bytes widened; others kept
    // as single units, which keeps the dump readable without a converter at crash time).
    size_t len = std::strlen(name);
    size_t need = 4 + (len + 1) * 2;
    if (walk->namesUsed + need > kNameBytes) {
        return 1;
    }
    uint8_t *out = g_scratch->names + walk->namesUsed;
    uint32_t byteLen = static_cast<uint32_t>(len * 2);
    std::memcpy(out, &byteLen, 4);
    for (size_t i = 0; i <= len; ++i) {
        uint16_t unit = static_cast<uint8_t>(name[i]);
        std::memcpy(out + 4 + i * 2, &unit, 2);
    }
    MdModule &m = g_scratch->modules[walk->count];
    std::memset(&m, 0, sizeof m);
    m.baseOfImage = low;
    m.sizeOfImage = static_cast<uint32_t>(high - low);
    walk->nameOffset[walk->count] = static_cast<uint32_t>(walk->namesUsed);
    walk->namesUsed += need;
    walk->count++;
    return 0;
}

} // namespace

void ForEachDirEntry(const char *path, void (*fn)(const char *name, void *ctx), void *ctx)
{
    static char buf[8192];
    int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return;
    }
    for (;;) {
        long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        for (long pos = 0; pos < n;) {
            auto *entry = reinterpret_cast<struct dirent64 *>(buf + pos);
            pos += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                fn(entry->d_name, ctx);
            }
        }
    }
    ::close(dir);
}

uint32_t ExceptionCodeForSignal(int signalNumber, int signalCode)
{
    switch (signalNumber) {
    case SIGSEGV:
        return 0xC0000005; // access violation
    case SIGBUS:
        return 0xC0000006; // in-page error
    case SIGILL:
    case SIGSYS:
        return 0xC000001D; // illegal instruction
    case SIGFPE:
        return signalCode == FPE_INTDIV ? 0xC0000094 : 0xC0000090;
    case SIGTRAP:
        return 0x80000003; // breakpoint
    case SIGABRT:
        return 0x40000015; // fatal application exit
    default:
        return 0xE0000000u | static_cast<uint32_t>(signalNumber);
    }
}

bool MinidumpWriterInit()
{
    if (g_scratch == nullptr) {
        static Scratch storage;
        g_scratch = &storage;
    }
    return true;
}

bool WriteMinidump(int fd, const CrashRecord &crash)
{
    if (g_scratch == nullptr) {
        return false;
    }
    Output out(fd);
    constexpr uint32_t kStreams = 6;
    MdHeader header{};
    header.signature = kSignature;
    header.version = kVersion;
    header.numberOfStreams = kStreams;
    header.streamDirectoryRva = sizeof(MdHeader);
    header.timeDateStamp = static_cast<uint32_t>(::time(nullptr));
    out.Write(&header, sizeof header);
    MdDirectory dir[kStreams] = {};
    uint32_t dirRva = out.Write(dir, sizeof dir);

    // Crashing thread's context and the top of its stack.
    MdLocation contextLoc{};
    MdMemoryDescriptor stackDesc{};
    if (crash.haveContext) {
        static MdContextAmd64 context;
        FillContext(context, crash);
        contextLoc.dataSize = sizeof context;
        contextLoc.rva = out.Write(&context, sizeof context);
        uint64_t start = context.rsp >= kRedZone ? context.rsp - kRedZone : 0;
        size_t copied = SafeCopy(g_scratch->stack, start, kStackBytes);
        if (copied == 0) {
            // The stack may end before kStackBytes: retry page by page from the start.
            for (size_t chunk = 4096; chunk <= kStackBytes; chunk += 4096) {
                size_t got = SafeCopy(g_scratch->stack + copied, start + copied, 4096);
                if (got == 0) {
                    break;
                }
                copied += got;
            }
        }
        stackDesc.startOfMemoryRange = start;
        stackDesc.memory.dataSize = static_cast<uint32_t>(copied);
        stackDesc.memory.rva = out.Write(g_scratch->stack, copied);
        out.Align4();
    }

    // Thread list.
    static uint32_t ids[kMaxThreads];
    size_t threadCount = ListThreads(crash.threadId, ids, kMaxThreads);
    for (size_t i = 0; i < threadCount; ++i) {
        MdThread &t = g_scratch->threads[i];
        std::memset(&t, 0, sizeof t);
        t.threadId = ids[i];
        if (i == 0) {
            t.stack = stackDesc;
            t.threadContext = contextLoc;
        }
    }
    uint32_t count32 = static_cast<uint32_t>(threadCount);
    uint32_t threadRva = out.Write(&count32, 4);
    out.Write(g_scratch->threads, threadCount * sizeof(MdThread));
    dir[0] = {kThreadListStream, {static_cast<uint32_t>(4 + threadCount * sizeof(MdThread)), threadRva}};

    // Module list: names first, then the records that point at them.
    static ModuleWalk walk;
    walk.count = 0;
    walk.namesUsed = 0;
    dl_iterate_phdr(CollectModule, &walk);
    uint32_t namesRva = out.Write(g_scratch->names, walk.namesUsed);
    out.Align4();
    for (size_t i = 0; i < walk.count; ++i) {
        g_scratch->modules[i].moduleNameRva = namesRva + walk.nameOffset[i];
    }
    count32 = static_cast<uint32_t>(walk.count);
    uint32_t moduleRva = out.Write(&count32, 4);
    out.Write(g_scratch->modules, walk.count * sizeof(MdModule));
    dir[1] = {kModuleListStream, {static_cast<uint32_t>(4 + walk.count * sizeof(MdModule)), moduleRva}};

    // Memory list: the crashing thread's stack.
    count32 = stackDesc.memory.dataSize != 0 ? 1 : 0;
    uint32_t memRva = out.Write(&count32, 4);
    if (count32 != 0) {
        out.Write(&stackDesc, sizeof stackDesc);
    }
    dir[2] = {kMemoryListStream, {4 + count32 * static_cast<uint32_t>(sizeof stackDesc), memRva}};

    // Exception stream: the signal number, fault address and signal code ride in the parameters.
    MdExceptionStream exc{};
    exc.threadId = static_cast<uint32_t>(crash.threadId);
    exc.exceptionRecord.exceptionCode = crash.exceptionCode;
    exc.exceptionRecord.exceptionAddress = crash.exceptionAddress;
    exc.exceptionRecord.numberParameters = 3;
    exc.exceptionRecord.exceptionInformation[0] = static_cast<uint64_t>(crash.signalNumber);
    exc.exceptionRecord.exceptionInformation[1] = crash.faultAddress;
    exc.exceptionRecord.exceptionInformation[2] = static_cast<uint64_t>(crash.signalCode);
    exc.threadContext = contextLoc;
    uint32_t excRva = out.Write(&exc, sizeof exc);
    dir[3] = {kExceptionStream, {sizeof exc, excRva}};

    // System information.
    MdSystemInfo sys{};
    sys.processorArchitecture = kArchitectureAmd64;
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    sys.numberOfProcessors = static_cast<uint8_t>(cpus > 255 ? 255 : (cpus < 1 ? 1 : cpus));
    sys.productType = 1;
    sys.platformId = kPlatformLinux;
    struct utsname uts;
    if (::uname(&uts) == 0) {
        unsigned major = 0, minor = 0, build = 0;
        std::sscanf(uts.release, "%u.%u.%u", &major, &minor, &build);
        sys.majorVersion = major;
        sys.minorVersion = minor;
        sys.buildNumber = build;
    }
    uint32_t sysRva = out.Write(&sys, sizeof sys);
    dir[4] = {kSystemInfoStream, {sizeof sys, sysRva}};

    // The process's mappings, as text.
    size_t mapsLen = ReadMaps(g_scratch->maps, kMapsBytes);
    uint32_t mapsRva = out.Write(g_scratch->maps, mapsLen);
    dir[5] = {kLinuxMapsStream, {static_cast<uint32_t>(mapsLen), mapsRva}};

    out.WriteAt(dirRva, dir, sizeof dir);
    return out.ok();
}

} // namespace vyra::tombstone
