#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "pcm_list.h"
#include "vyra_audiodev_endpoint.h"
#include "vyra_mmdevice.h"

namespace vyra::mmdevice {

namespace {

std::mutex g_rootLock;
std::string g_procRoot = "/proc";

std::string ProcRoot()
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    return g_procRoot;
}

/* The list's text, at most kPcmListMaxBytes; false when the system has no sound support. */
bool ReadPcmList(std::string *text)
{
    const std::string path = ProcRoot() + "/asound/pcm";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    text->clear();
    char buf[4096];
    while (text->size() < kPcmListMaxBytes) {
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

/* The outputs as one reading sees them: their names in order and the default's index (-1: none). */
struct Snapshot {
    std::vector<std::string> names;
    int defaultIndex = -1;
};

/* A name cut to fit VYRA_MMDEVICE_NAME_SIZE with its zero, never inside a UTF-8 sequence. */
std::string Fitted(const char *text)
{
    std::string s(text);
    if (s.size() < VYRA_MMDEVICE_NAME_SIZE) {
        return s;
    }
    size_t n = VYRA_MMDEVICE_NAME_SIZE - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0u) == 0x80u) {
        --n;
    }
    s.resize(n);
    return s;
}

/* The sound server's sinks, described as the user sees them, and its default sink. False when no
 * server answers. */
bool ReadServer(Snapshot *snap)
{
    int32_t err = 0;
    AudioDevMonitor *m = AudioDevMonitorOpen(nullptr, nullptr, &err);
    if (m == nullptr) {
        return false;
    }
    std::vector<AudioDevEndpoint> list(VYRA_MMDEVICE_MAX_OUTPUTS);
    uint32_t count = 0;
    const int32_t listed =
        AudioDevListEndpoints(m, AUDIODEV_FLOW_RENDER, list.data(), static_cast<uint32_t>(list.size()), &count);
    AudioDevEndpoint def{};
    const bool haveDefault = listed == AUDIODEV_OK && AudioDevGetDefault(m, AUDIODEV_FLOW_RENDER, &def) == AUDIODEV_OK;
    AudioDevMonitorClose(m);
    if (listed != AUDIODEV_OK) {
        return false;
    }
    count = std::min<uint32_t>(count, static_cast<uint32_t>(list.size()));
    for (uint32_t i = 0; i < count; ++i) {
        const AudioDevEndpoint &e = list[i];
        snap->names.push_back(Fitted(e.description[0] != '\0' ? e.description : e.name));
        if (haveDefault && std::strncmp(e.name, def.name, sizeof(e.name)) == 0) {
            snap->defaultIndex = static_cast<int>(i);
        }
    }
    return true;
}

/* Without a sound server the kernel's list stands in: device 0 of card 0 is the default. */
void ReadCards(Snapshot *snap)
{
    std::string text;
    if (!ReadPcmList(&text)) {
        return;
    }
    for (const PcmOutput &o : ParsePcmList(text)) {
        if (o.card == 0 && o.device == 0 && snap->defaultIndex < 0) {
            snap->defaultIndex = static_cast<int>(snap->names.size());
        }
        snap->names.push_back(o.name);
    }
}

/* Set while the last reading found no server: the fallback is told once, not on every call. */
std::atomic<bool> g_fallbackLogged{false};

Snapshot Outputs()
{
    Snapshot snap;
    if (ReadServer(&snap)) {
        g_fallbackLogged.store(false);
        return snap;
    }
    if (!g_fallbackLogged.exchange(true)) {
        std::fprintf(stderr, "libvyra_mmdevice: no sound server answers, the outputs are read from the sound cards\n");
    }
    ReadCards(&snap);
    return snap;
}

}  // namespace

void SetProcRootForTest(const std::string &root)
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_procRoot = root.empty() ? std::string("/proc") : root;
}

}  // namespace vyra::mmdevice

using vyra::mmdevice::Outputs;
using vyra::mmdevice::Snapshot;

extern "C" int VyraAudioOutputCount(int *count)
{
    if (count == nullptr) {
        return VYRA_MMDEVICE_ERR_PARAM;
    }
    *count = static_cast<int>(Outputs().names.size());
    return VYRA_MMDEVICE_OK;
}

extern "C" int VyraAudioOutputName(int index, char *name, size_t size)
{
    if (name == nullptr || size == 0 || index < 0) {
        return VYRA_MMDEVICE_ERR_PARAM;
    }
    const Snapshot snap = Outputs();
    if (static_cast<size_t>(index) >= snap.names.size()) {
        return VYRA_MMDEVICE_ERR_NO_DEVICE;
    }
    const std::string &n = snap.names[static_cast<size_t>(index)];
    if (n.size() >= size) {
        return VYRA_MMDEVICE_ERR_SPACE;
    }
    std::memcpy(name, n.c_str(), n.size() + 1);
    return VYRA_MMDEVICE_OK;
}

extern "C" int VyraAudioOutputDefault(int *index)
{
    if (index == nullptr) {
        return VYRA_MMDEVICE_ERR_PARAM;
    }
    const Snapshot snap = Outputs();
    if (snap.defaultIndex < 0) {
        return VYRA_MMDEVICE_ERR_NO_DEVICE;
    }
    *index = snap.defaultIndex;
    return VYRA_MMDEVICE_OK;
}
