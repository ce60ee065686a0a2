/* The reader of the kernel's list of sound devices ("/proc/asound/pcm"): one line per device,
 * "CC-DD: id : name : playback N : capture N" (the playback and capture fields only when the
 * device has them). */
#ifndef VYRA_MMDEVICE_PCM_LIST_H
#define VYRA_MMDEVICE_PCM_LIST_H

#include <string>
#include <string_view>
#include <vector>

namespace vyra::mmdevice {

struct PcmOutput {
    int card;
    int device;
    std::string name;
};

/* The most bytes of the list read. */
constexpr size_t kPcmListMaxBytes = 65536;

/* The playback devices of the list, in its order; lines that are not device lines are skipped,
 * names are cut to fit VYRA_MMDEVICE_NAME_SIZE, at most VYRA_MMDEVICE_MAX_OUTPUTS come back. */
std::vector<PcmOutput> ParsePcmList(std::string_view text);

/* Reads the list below root instead of "/proc" (a fixture tree with asound/pcm); empty gives
 * the system back. */
void SetProcRootForTest(const std::string &root);

}  // namespace vyra::mmdevice

#endif
