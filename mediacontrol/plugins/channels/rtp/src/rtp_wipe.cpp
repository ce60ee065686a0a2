/*
 * Overwrites key material with zeros through one routine, which then tells an optional hook, so
 * that tests can look at each wiped region while its memory still exists.
 */
#include "rtp_wipe.h"

#include <atomic>
#include <openssl/crypto.h>

#include "rtp_channel_interface.h"

namespace {
std::atomic<RtpWipeSeam> g_seam{nullptr};

template <typename T> void WipeList(std::vector<T> &list)
{
    if (!list.empty()) {
        // clear() alone would leave the key bytes in the list's storage.
        RtpWipeBytes(list.data(), list.size() * sizeof(T));
    }
    list.clear();
}
} // namespace

void RtpWipeBytes(void *data, size_t size)
{
    if (data == nullptr || size == 0) {
        return;
    }
    OPENSSL_cleanse(data, size);
    RtpWipeSeam seam = g_seam.load();
    if (seam != nullptr) {
        seam(data, size);
    }
}

void RtpWipeProtection(RtpParametersImpl &params)
{
    WipeList(params.secList);
    WipeList(params.srtpKeys);
    WipeList(params.airKeys);
    RtpWipeBytes(&params.airBlock, sizeof(params.airBlock));
}

void RtpWipeSetSeamForTest(RtpWipeSeam seam)
{
    g_seam.store(seam);
}
