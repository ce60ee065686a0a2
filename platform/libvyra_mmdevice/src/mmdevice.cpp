#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "pcm_list.h"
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

std::vector<PcmOutput> Outputs()
{
    std::string text;
    if (!ReadPcmList(&text)) {
        return {};
    }
    return ParsePcmList(text);
}

}  // namespace

void SetProcRootForTest(const std::string &root)
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_procRoot = root.empty() ? std::string("/proc") : root;
}

}  // namespace vyra::mmdevice

using vyra::mmdevice::Outputs;
using vyra::mmdevice::PcmOutput;

extern "C" int VyraAudioOutputCount(int *count)
{
    if (count == nullptr) {
        return VYRA_MMDEVICE_ERR_PARAM;
    }
    *count = static_cast<int>(Outputs().size());
    return VYRA_MMDEVICE_OK;
}

extern "C" int VyraAudioOutputName(int index, char *name, size_t size)
{
    if (name == nullptr || size == 0 || index < 0) {
        return VYRA_MMDEVICE_ERR_PARAM;
    }
    const std::vector<PcmOutput> outputs = Outputs();
    if (static_cast<size_t>(index) >= outputs.size()) {
        return VYRA_MMDEVICE_ERR_NO_DEVICE;
    }
    const std::string &n = outputs[static_cast<size_t>(index)].name;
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
    const std::vector<PcmOutput> outputs = Outputs();
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].card == 0 && outputs[i].device == 0) {
            *index = static_cast<int>(i);
            return VYRA_MMDEVICE_OK;
        }
    }
    return VYRA_MMDEVICE_ERR_NO_DEVICE;
}
