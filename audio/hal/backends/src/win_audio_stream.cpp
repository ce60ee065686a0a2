// The endpoint back end's streams on the sound server: opening a device's stream with its mix
// format adapted, the render and capture paths, the reset after a run of invalidated answers,
// and the paced writes into the virtual audio device's sink.
#include <cstring>
#include <string>

#include "aud_backends.h"
#include "aud_hal_clock.h"
#include "vyra_audiodev.h"
#include "vyra_audiodev_use.h"
#include "win_audio_internal.h"

namespace {

// Names of the endpoint result codes, for messages only. The sound-server layer's codes map to
// none of them, so its failures are named "BUTT".
struct HresultNameRow {
    uint32_t code;
    const char *name;
};
const HresultNameRow kHresultNames[] = {
    {0x88890002u, "AUDCLNT_E_ALREADY_INITIALIZED"},  {0x88890006u, "AUDCLNT_E_WRONG_ENDPOINT_TYPE"},
    {0x88890019u, "AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED"}, {0x88890016u, "AUDCLNT_E_BUFFER_SIZE_ERROR"},
    {0x88890017u, "AUDCLNT_E_CPUUSAGE_EXCEEDED"},    {0x88890004u, "AUDCLNT_E_DEVICE_INVALIDATED"},
    {0x8889000Au, "AUDCLNT_E_DEVICE_IN_USE"},         {0x8889000Fu, "AUDCLNT_E_ENDPOINT_CREATE_FAILED"},
    {0x88890020u, "AUDCLNT_E_INVALID_DEVICE_PERIOD"}, {0x88890008u, "AUDCLNT_E_UNSUPPORTED_FORMAT"},
    {0x8889000Eu, "AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED"}, {0x88890013u, "AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL"},
    {0x88890010u, "AUDCLNT_E_SERVICE_NOT_RUNNING"},   {0x88890028u, "AUDCLNT_E_ENGINE_FORMAT_LOCKED"},
    {0x88890027u, "AUDCLNT_E_ENGINE_PERIODICITY_LOCKED"}, {0x80004003u, "E_POINTER"},
    {0x80070057u, "E_INVALIDARG"},                    {0x8007000Eu, "E_OUTOFMEMORY"},
};

const char *HresultName(uint32_t code)
{
    for (const HresultNameRow &row : kHresultNames) {
        if (row.code == code) {
            return row.name;
        }
    }
    return "BUTT";
}

// The stream format of a configuration's sample-format code: the layouts the device layer writes
// and reads (16-bit; 32-bit integer for codes 1 and 3; packed 24-bit; 32-bit float for code 9).
// The 8-bit code is signed, which the sound server does not carry; the other codes name no
// layout. False for those: the open is refused.
bool StreamFormatOf(uint32_t format, uint32_t *sampleFormat, uint32_t *bytes)
{
    switch (format) {
    case 0:
        *sampleFormat = AUDIODEV_SAMPLE_S16;
        *bytes = 2;
        return true;
    case 1:
    case 3:
        *sampleFormat = AUDIODEV_SAMPLE_S32;
        *bytes = 4;
        return true;
    case 4:
        *sampleFormat = AUDIODEV_SAMPLE_S24;
        *bytes = 3;
        return true;
    case 9:
        *sampleFormat = AUDIODEV_SAMPLE_FLOAT;
        *bytes = 4;
        return true;
    default:
        return false;
    }
}

// Takes the stream format of the handle's configuration; false, logged, for a code no stream
// carries.
bool TakeStreamFormat(WinAudioHandle *h)
{
    if (!StreamFormatOf(h->config.format, &h->sampleFormat, &h->sampleBytes)) {
        WIN_LOG(3, "open refused: sample format %u has no stream format", h->config.format);
        return false;
    }
    return true;
}

// The endpoint address (UTF-16) as the sound server's UTF-8 device name.
std::string DeviceName(const AudWChar *address)
{
    std::string out;
    for (size_t i = 0; i < PCM_BACKEND_ADDR_LEN && address[i] != 0; ++i) {
        uint32_t c = address[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < PCM_BACKEND_ADDR_LEN && address[i + 1] >= 0xDC00 &&
            address[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (address[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

uint32_t FrameBytes(const WinAudioHandle *h)
{
    return h->mixChannels * h->sampleBytes;
}

// A capture fragment of ms milliseconds of the stream's format, in whole sample frames.
uint32_t FragmentBytes(const WinAudioHandle *h, uint32_t ms)
{
    return static_cast<uint32_t>(uint64_t(h->mixRate) * ms / 1000u) * FrameBytes(h);
}

void SetClient(WinAudioHandle *h, AudioDevStream *client)
{
    std::lock_guard<std::mutex> lock(h->clientMutex);
    h->client = client;
}

// The use watch of a stream of the virtual audio device, which serves other programs: the
// microphone's sink takes frames only while another program records the virtual microphone, the
// speaker's monitor gives sound only while another program plays into the speaker. The device
// layer's stream state, which the engine reports as the port's use, then follows that use.
// False, logged, when the watch cannot open.
bool WatchUse(WinAudioHandle *h, const char *sink, AudioDevUse use)
{
    int32_t err = 0;
    h->useWatch = AudioDevUseWatchOpen(sink, use, nullptr, nullptr, &err);
    if (h->useWatch == nullptr) {
        WIN_LOG(3, "use watch of {%s} failed: %d", sink, static_cast<int>(err));
        return false;
    }
    return true;
}

// Whether another program uses the watched sink now; a change is logged.
bool UsedByOthers(WinAudioHandle *h)
{
    const int32_t used = AudioDevUseWatchInUse(h->useWatch);
    if (used != h->lastUse) {
        h->lastUse = used;
        WIN_LOG(1, "{%s} %s by another program: %d",
                h->config.direction == AUD_PCM_DIRECT_SOURCE_PLAY ? WIN_AUDIO_VIRTUAL_SINK : WIN_AUDIO_VIRTUAL_SPEAKER,
                h->config.direction == AUD_PCM_DIRECT_SOURCE_PLAY ? "recorded" : "played into", static_cast<int>(used));
    }
    return used != 0;
}

int32_t OpenVirtualDevice(WinAudioHandle *h)
{
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *s = AudioDevConnect(WIN_AUDIO_VIRTUAL_SINK, AUDIODEV_PLAYBACK, h->config.rate,
                                        h->config.channels, &mix, &err);
    const uint32_t targetBytes = h->config.rate * h->config.channels * h->sampleBytes / 1000u * WIN_AUDIO_VIRTUAL_TARGET_MS;
    if (s == nullptr ||
        AudioDevStartFormat(s, h->sampleFormat, h->config.rate, h->config.channels, targetBytes, 0) != AUDIODEV_OK) {
        AudioDevClose(s);
        WIN_LOG(3, "Open file : {%s} failed", WIN_AUDIO_VIRTUAL_SINK);
        return -1;
    }
    h->mixRate = h->config.rate;
    h->mixChannels = h->config.channels;
    ClockFollowReset(&h->follow);
    h->trimming = false;
    SetClient(h, s);
    return WatchUse(h, WIN_AUDIO_VIRTUAL_SINK, AUDIODEV_USE_RECORDED) ? 0 : -1;
}

// Adapts the handle's configuration to the device's mix format; false when the device's sample
// kind cannot be converted.
bool AdaptFormat(WinAudioHandle *h, const AudioDevFormat &mix)
{
    if (mix.rate != h->config.rate || mix.channels != h->config.channels) {
        h->config.rate = mix.rate;
        h->config.channels = mix.channels;
        WIN_LOG(3, "AdjustFormatTo16Bits change:{rate:%u, chl:%u}", mix.rate, mix.channels);
        PcmBackendEventCb cb = h->eventCallback.load();
        if (cb != nullptr) {
            cb(0, h, h->eventUser);
        }
    }
    // Integer and float devices both take the stream's format: the server converts.
    return mix.kind == AUDIODEV_KIND_INT || mix.kind == AUDIODEV_KIND_FLOAT;
}

// Asks the server for a fragment of ms milliseconds and logs the change, why; under
// fragmentMutex. A change the server refuses is asked again at the next occasion.
bool AskFragment(WinAudioHandle *h, AudioDevStream *client, uint32_t ms, const char *why)
{
    if (AudioDevSetRecordFragment(client, FragmentBytes(h, ms)) != AUDIODEV_OK) {
        return false;
    }
    h->fragmentMs.store(ms);
    WIN_LOG(1, "ReadBuffer: %s, the played output comes in %u ms fragments", why, static_cast<unsigned>(ms));
    return true;
}

// The player watch's thread: a program starts to play into the sink. While the long fragment of
// a sink nobody played into is asked, the short one is asked at once, before the program's first
// sound is mixed into what the stream carries.
void OnPlayersChange(int32_t inUse, void *user)
{
    auto *h = static_cast<WinAudioHandle *>(user);
    std::lock_guard<std::mutex> lock(h->fragmentMutex);
    h->othersPlay = inUse != 0;
    if (!h->othersPlay || h->fragmentMs.load() != WIN_AUDIO_PLAYED_IDLE_FRAGMENT_MS) {
        return;
    }
    std::lock_guard<std::mutex> clientLock(h->clientMutex);
    if (h->client != nullptr && AskFragment(h, h->client, WIN_AUDIO_FRAGMENT_MS, "a program plays into the sink")) {
        h->quietBytes = 0;
    }
}

// The watch of the programs that play into the sink whose output the stream captures; without
// one the stream never takes the long fragment of a sink nobody plays into.
void WatchPlayers(WinAudioHandle *h, const std::string &sink)
{
    int32_t err = 0;
    h->playWatch = AudioDevUseWatchOpen(sink.c_str(), AUDIODEV_USE_PLAYED, OnPlayersChange, h, &err);
    if (h->playWatch == nullptr) {
        WIN_LOG(2, "player watch of {%s} failed: %d, the played output keeps its quiet fragment", sink.c_str(),
                static_cast<int>(err));
    }
}

}  // namespace

int32_t WinOpenAudioClient(WinAudioHandle *h)
{
    const uint32_t direction = h->config.direction;
    h->stagingDropped = 0;  // a new stream counts its losses anew
    h->droppedLogged = 0;
    if (!TakeStreamFormat(h)) {
        return -1;
    }
    if (direction == AUD_PCM_DIRECT_SOURCE_PLAY) {
        return OpenVirtualDevice(h);
    }
    std::string name = DeviceName(h->config.address);
    if (direction == AUD_PCM_DIRECT_STREAM_CAPTURE) {
        name += ".monitor";  // what the sink plays
    }
    // The raw-processing choice of the mode has no counterpart on the sound server.
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *s = AudioDevConnect(name.c_str(), direction == AUD_PCM_DIRECT_OUT ? AUDIODEV_PLAYBACK : AUDIODEV_RECORD,
                                        h->config.rate, h->config.channels, &mix, &err);
    if (s == nullptr) {
        if (err == AUDIODEV_E_NOT_FOUND) {
            WIN_LOG(3, "GetDefaultAudioEndpoint: %s", HresultName(static_cast<uint32_t>(err)));
        } else {
            WIN_LOG(3, "%s failed: %s", "Activate", HresultName(static_cast<uint32_t>(err)));
        }
        WIN_LOG(3, "GetAudioClient failed");
        return -1;
    }
    // The mix format came with the connection: nothing to wait for before reading it. A wait here
    // would hold back the share's first sound behind its first picture, and lose what played.
    SetClient(h, s);
    if (!AdaptFormat(h, mix)) {
        return -1;
    }
    h->mixRate = h->config.rate;
    h->mixChannels = h->config.channels;
    const uint32_t bytesPerSecond = h->mixRate * FrameBytes(h);
    if (direction == AUD_PCM_DIRECT_OUT) {
        if (AudioDevStartFormat(s, h->sampleFormat, h->mixRate, h->mixChannels, bytesPerSecond / 25u, 0) !=
            AUDIODEV_OK) {
            WIN_LOG(3, "open Render Client Initialize");
            return -1;
        }
        h->bufferFrames = AudioDevBufferBytes(s) / FrameBytes(h);
        // The stream starts with one buffer queued: silence, never what memory held.
        uint32_t silenceBytes = h->bufferFrames * FrameBytes(h);
        static const uint8_t kSilence[WIN_AUDIO_STAGING_BYTES] = {};
        while (silenceBytes > 0) {
            uint32_t n = silenceBytes < sizeof(kSilence) ? silenceBytes : static_cast<uint32_t>(sizeof(kSilence));
            if (AudioDevWrite(s, kSilence, n) != AUDIODEV_OK) {
                WIN_LOG(3, "Render Client Start Service");
                return -1;
            }
            silenceBytes -= n;
        }
        return 0;
    }
    // A microphone comes in fragments of one 10 ms frame, as a call's latency asks, and so does
    // the BYOM speaker's monitor: the cycles it drives also take the room's microphone out of its
    // jitter buffer for the virtual microphone, which a run of cycles would drain before the next
    // packets came. What a render endpoint plays (the share's sound) starts so too, and its
    // fragment follows the sound: four frames once a stretch of digital silence came, one again
    // at the first sound after it (FollowTheSound).
    h->fragmentFollows = direction == AUD_PCM_DIRECT_STREAM_CAPTURE && name != VYRA_VDEV_AUDIO_SINK ".monitor";
    {
        std::lock_guard<std::mutex> lock(h->fragmentMutex);
        h->fragmentMs.store(WIN_AUDIO_FRAGMENT_MS);
        h->quietBytes = 0;
        h->othersPlay = false;
    }
    h->leadBytes = h->fragmentFollows ? FragmentBytes(h, WIN_AUDIO_PLAYED_LEAD_MS) : 0u;
    if (AudioDevStartFormat(s, h->sampleFormat, h->mixRate, h->mixChannels, bytesPerSecond,
                            FragmentBytes(h, WIN_AUDIO_FRAGMENT_MS)) !=
        AUDIODEV_OK) {
        WIN_LOG(3, "open Capture Client Initialize");
        return -1;
    }
    if (direction == AUD_PCM_DIRECT_STREAM_CAPTURE && DeviceName(h->config.address) == WIN_AUDIO_VIRTUAL_SPEAKER) {
        return WatchUse(h, WIN_AUDIO_VIRTUAL_SPEAKER, AUDIODEV_USE_PLAYED) ? 0 : -1;
    }
    if (h->fragmentFollows) {
        WatchPlayers(h, DeviceName(h->config.address));
    }
    return 0;
}

void WinReleaseStream(WinAudioHandle *h)
{
    AudioDevStream *s = nullptr;
    {
        std::lock_guard<std::mutex> lock(h->clientMutex);
        s = h->client;
        h->client = nullptr;
    }
    AudioDevClose(s);
    AudioDevUseWatchClose(h->useWatch);
    h->useWatch = nullptr;
    AudioDevUseWatchClose(h->playWatch);
    h->playWatch = nullptr;
}

void WinStopStream(WinAudioHandle *h)
{
    std::lock_guard<std::mutex> lock(h->clientMutex);
    if (h->client != nullptr) {
        (void)AudioDevCork(h->client);
        AudioDevWake(h->client);  // a write waiting for room returns now
    }
}

namespace {

void ResetClient(WinAudioHandle *h)
{
    WinReleaseStream(h);
    if (WinOpenAudioClient(h) != 0) {
        WinReleaseStream(h);
        WIN_LOG(3, "ResetClient failed, direct:%u", h->config.direction);
    } else {
        WIN_LOG(1, "ResetClient success, direct:%u", h->config.direction);
    }
    h->invalidCount = 0;
}

}  // namespace

int32_t WinRenderAudio(WinAudioHandle *h, const void *buffer, uint32_t bytes)
{
    if (h->stopping.load()) {
        AudHalSleepMs(10);
        return -1;
    }
    if (h->client == nullptr) {
        // The reset found no device: the device layer opens it anew, at its own pace.
        return AUD_BACKEND_DEVICE_LOST;
    }
    if (FrameBytes(h) == 0) {
        return -1;
    }
    const uint32_t frames = bytes / FrameBytes(h);
    if (frames > h->bufferFrames) {
        // Such a write could never find room: refused at once instead of waiting for a stop.
        if (!h->overLargeLogged) {
            h->overLargeLogged = true;
            WIN_LOG(3, "RenderAudio write of %u frames exceeds the buffer of %u frames", frames, h->bufferFrames);
        }
        return AUD_BACKEND_WRITE_NOT_DONE;
    }
    // Room is waited for on the server's write requests, one wake-up a period; a stop wakes the
    // wait at once.
    int32_t rc;
    for (;;) {
        uint32_t freeBytes = 0;
        rc = AudioDevWaitWritable(h->client, frames * FrameBytes(h), WIN_AUDIO_RENDER_WAIT_MS, &freeBytes);
        if (rc != AUDIODEV_OK) {
            break;
        }
        if (freeBytes / FrameBytes(h) >= frames) {
            h->invalidCount = 0;
            if (buffer == nullptr) {
                return -1;
            }
            return (AudioDevWrite(h->client, buffer, frames * FrameBytes(h)) == AUDIODEV_OK)
                       ? static_cast<int32_t>(bytes)
                       : AUD_BACKEND_WRITE_NOT_DONE;
        }
        if (h->stopping.load()) {
            AudHalSleepMs(10);
            return -1;
        }
    }
    if (rc == AUDIODEV_E_INVALIDATED) {
        if (++h->invalidCount > WIN_AUDIO_RESET_AFTER) {
            WIN_LOG(3, "RenderAudio Consecutive failures. hr == AUDCLNT_E_DEVICE_INVALIDATED");
            ResetClient(h);
        }
        AudHalSleepMs(10);
    } else {
        AudHalSleepMs(2);
    }
    return AUD_BACKEND_WRITE_NOT_DONE;
}

namespace {

int32_t Deliver(WinAudioHandle *h, void *buffer, uint32_t bytes)
{
    if (buffer == nullptr) {
        return AUD_BACKEND_READ_SHORT;
    }
    memcpy(buffer, h->staging, bytes);
    memmove(h->staging, h->staging + bytes, h->stagingFill - bytes);
    h->stagingFill -= bytes;
    return static_cast<int32_t>(bytes);
}

}  // namespace

namespace {

// What the capture lost so far, told once it grows (at most once a second): a capture that
// drops audio is never quiet about it.
void TellDropped(WinAudioHandle *h)
{
    uint64_t backlog = 0;
    (void)AudioDevRecordDropped(h->client, &backlog);
    const uint64_t dropped = backlog + h->stagingDropped;
    const int64_t now = AudHalMonotonicNs();
    if (dropped > h->droppedLogged && (h->droppedLoggedNs == 0 || now - h->droppedLoggedNs >= 1000000000LL)) {
        const uint32_t frameBytes = FrameBytes(h) != 0 ? FrameBytes(h) : 1u;
        WIN_LOG(3, "ReadBuffer: %llu ms of the capture dropped so far (%llu in the stream's backlog, %llu in staging), "
                   "the reader fell behind",
                static_cast<unsigned long long>(dropped / frameBytes * 1000 / (h->mixRate != 0 ? h->mixRate : 1u)),
                static_cast<unsigned long long>(backlog), static_cast<unsigned long long>(h->stagingDropped));
        h->droppedLogged = dropped;
        h->droppedLoggedNs = now;
    }
}

// Whether a fragment is digital silence: every byte zero (a sample of zero in each format the
// stream carries).
bool DigitalSilence(const uint8_t *data, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            return false;
        }
    }
    return true;
}

// Whether a fragment of ms milliseconds fits the staging area beside what a frame read leaves
// there: a sink of many channels takes no fragment that long (one that did not fit would be lost).
bool FragmentFits(const WinAudioHandle *h, uint32_t ms)
{
    return uint64_t(FragmentBytes(h, ms)) + FragmentBytes(h, WIN_AUDIO_FRAGMENT_MS) <= WIN_AUDIO_STAGING_BYTES;
}

// The played output's fragment after a fragment read: short at the first sound, long once the
// silence has lasted WIN_AUDIO_PLAYED_QUIET_MS of the stream's own time, and longer still after
// WIN_AUDIO_PLAYED_IDLE_MS of it while no other program plays into the sink; never longer than
// the staging area takes.
void FollowTheSound(WinAudioHandle *h, const uint8_t *data, uint32_t size)
{
    if (!h->fragmentFollows) {
        return;
    }
    const uint64_t bytesPerSecond = uint64_t(h->mixRate) * FrameBytes(h);
    std::lock_guard<std::mutex> lock(h->fragmentMutex);
    const uint32_t now = h->fragmentMs.load();
    uint32_t ms = WIN_AUDIO_FRAGMENT_MS;
    if (!DigitalSilence(data, size)) {
        h->quietBytes = 0;
    } else {
        h->quietBytes += size;
        if ((now != WIN_AUDIO_FRAGMENT_MS || h->quietBytes >= bytesPerSecond * WIN_AUDIO_PLAYED_QUIET_MS / 1000u) &&
            FragmentFits(h, WIN_AUDIO_PLAYED_QUIET_FRAGMENT_MS)) {
            ms = WIN_AUDIO_PLAYED_QUIET_FRAGMENT_MS;
        }
        if (h->playWatch != nullptr && !h->othersPlay && FragmentFits(h, WIN_AUDIO_PLAYED_IDLE_FRAGMENT_MS) &&
            (now == WIN_AUDIO_PLAYED_IDLE_FRAGMENT_MS ||
             h->quietBytes >= bytesPerSecond * WIN_AUDIO_PLAYED_IDLE_MS / 1000u)) {
            ms = WIN_AUDIO_PLAYED_IDLE_FRAGMENT_MS;
        }
    }
    if (ms == now) {
        return;
    }
    const char *why = ms == WIN_AUDIO_FRAGMENT_MS
                          ? "sound"
                          : (ms == WIN_AUDIO_PLAYED_QUIET_FRAGMENT_MS ? "digital silence" : "nobody plays into the sink");
    (void)AskFragment(h, h->client, ms, why);
}

}  // namespace

int32_t WinCaptureAudio(WinAudioHandle *h, void *buffer, uint32_t bytes)
{
    if (bytes > WIN_AUDIO_STAGING_BYTES) {
        return AUD_BACKEND_READ_SHORT;  // more than the staging area can ever hold
    }
    // The speaker's monitor while no other program plays into it: nothing to capture (its
    // silence, or what this process plays there, is not a meeting's sound).
    const bool idle = h->useWatch != nullptr && !UsedByOthers(h);
    if (idle) {
        h->stagingFill = 0;
    }
    if (h->stagingFill >= bytes) {
        return Deliver(h, buffer, bytes);
    }
    // A render or virtual-device stream has nothing to capture.
    const bool captures = h->config.direction == AUD_PCM_DIRECT_IN || h->config.direction == AUD_PCM_DIRECT_STREAM_CAPTURE;
    if (captures && !h->stopping.load() && h->client == nullptr) {
        return AUD_BACKEND_DEVICE_LOST;  // the reset found no device, as in the render path
    }
    if (h->stopping.load() || h->client == nullptr || !captures) {
        AudHalSleepMs(10);
        return AUD_BACKEND_READ_SHORT;
    }
    uint8_t packet[WIN_AUDIO_STAGING_BYTES];
    uint32_t size = 0;
    int32_t rc = AudioDevReadFragment(h->client, packet, sizeof(packet), &size);
    if (rc == AUDIODEV_E_INVALIDATED) {
        if (++h->invalidCount > WIN_AUDIO_RESET_AFTER) {
            WIN_LOG(3, "ReadBuffer Consecutive failures. hr == AUDCLNT_E_DEVICE_INVALIDATED");
            ResetClient(h);
        }
        AudHalSleepMs(10);
        return AUD_BACKEND_READ_SHORT;
    }
    if (rc != AUDIODEV_OK || size == 0) {
        return AUD_BACKEND_READ_SHORT;
    }
    h->invalidCount = 0;
    if (idle) {
        // What waits is dropped too, so that a program starting to play is heard from its start.
        while (AudioDevReadFragment(h->client, packet, sizeof(packet), &size) == AUDIODEV_OK && size > 0) {
        }
        return AUD_BACKEND_READ_SHORT;
    }
    FollowTheSound(h, packet, size < sizeof(packet) ? size : static_cast<uint32_t>(sizeof(packet)));
    if (h->leadBytes > 0u && size <= sizeof(packet)) {
        const uint32_t cut = h->leadBytes < size ? h->leadBytes : size;
        memmove(packet, packet + cut, size - cut);
        size -= cut;
        h->leadBytes -= cut;
    }
    if (size <= sizeof(packet) && h->stagingFill + size <= WIN_AUDIO_STAGING_BYTES) {
        memcpy(h->staging + h->stagingFill, packet, size);
        h->stagingFill += size;
    } else {
        h->stagingDropped += size;
    }
    TellDropped(h);
    if (h->stagingFill >= bytes) {
        return Deliver(h, buffer, bytes);
    }
    return AUD_BACKEND_READ_SHORT;
}

int32_t WinCaptureWait(WinAudioHandle *h, uint32_t timeoutMs)
{
    const bool captures = h->config.direction == AUD_PCM_DIRECT_IN || h->config.direction == AUD_PCM_DIRECT_STREAM_CAPTURE;
    if (!captures || h->stopping.load() || h->config.mode == WIN_AUDIO_MODE_NO_ENDPOINT) {
        return -1;
    }
    AudioDevStream *client = nullptr;
    {
        std::lock_guard<std::mutex> lock(h->clientMutex);
        client = h->client;
    }
    if (client == nullptr) {
        return -1;
    }
    // Only the capture thread reads, resets or releases a capture stream, so it outlives the
    // wait; a stop wakes the wait at once.
    uint32_t readable = 0;
    if (AudioDevWaitReadable(client, timeoutMs, &readable) != AUDIODEV_OK) {
        return -1;  // the stream ended: the next read says so
    }
    return readable > 0 ? 1 : 0;
}

namespace {

// The frame into the microphone's sink, a sample frame longer or shorter now and then as the
// sink's delay, from the server's own timing, says its clock runs ahead or behind this machine's.
// What the server grants as writable is no reading of it: the server asks for more only in
// steps, and nothing at all once the buffer holds its target length, so a writer running ahead
// of the sink would never be seen. The frame comes lateNs after its time on the pacing's
// schedule (a busy machine woke the writer late, or the engine mixed the frame late): the sink has
// played that much more meanwhile, which is the writer's lateness, not the clocks', and is added
// back to the reading.
int32_t WriteFollowingTheSink(WinAudioHandle *h, const void *buffer, uint32_t bytes, int64_t lateNs)
{
    const uint32_t frameBytes = FrameBytes(h);
    if (frameBytes == 0 || bytes % frameBytes != 0) {
        return AudioDevWrite(h->client, buffer, bytes);
    }
    int64_t usec = 0;
    const int64_t late = lateNs > 0 ? lateNs : 0;
    const int64_t delay = AudioDevPlaybackDelay(h->client, &usec) == AUDIODEV_OK
                              ? (usec * 1000 + late) * static_cast<int64_t>(h->mixRate) / 1000000000
                              : -1;
    // The sink stops for a moment when a recorder joins its monitor (the server moves its
    // latency), for the better part of a second on this machine, while the writer goes on: that
    // much more would be held ahead of the meeting for the whole call. Past twice the target,
    // frames are left out until the sink holds its target again; they come before what the
    // meeting would have heard that late, so none is heard twice and nothing goes silent.
    const int64_t target = static_cast<int64_t>(h->mixRate) * WIN_AUDIO_VIRTUAL_TARGET_MS / 1000;
    if (delay > 2 * target || (h->trimming && delay > target)) {
        if (!h->trimming) {
            WIN_LOG(2, "VirtualDeviceWrite: {%s} holds %lld ms, past twice its target of %u ms: frames left out",
                    WIN_AUDIO_VIRTUAL_SINK, static_cast<long long>(delay * 1000 / h->mixRate),
                    WIN_AUDIO_VIRTUAL_TARGET_MS);
        }
        h->trimming = true;
        return AUDIODEV_OK;
    }
    h->trimming = false;
    const void *data = buffer;
    const uint32_t frames =
        ClockFollowProcess(&h->follow, h->sampleFormat, h->mixChannels, buffer, bytes / frameBytes, delay, &data);
    return AudioDevWrite(h->client, data, frames * frameBytes);
}

}  // namespace

int32_t WinVirtualDeviceWrite(WinAudioHandle *h, const void *buffer, uint32_t bytes)
{
    if (bytes != h->paceBytes && h->config.rate != 0 && h->config.channels != 0) {
        h->paceIntervalNs = static_cast<int64_t>(bytes) * 1000000000LL / h->config.rate / h->config.channels /
                            (h->sampleBytes != 0 ? h->sampleBytes : 2u);
        h->paceBytes = bytes;
    }
    if (!h->paceStarted) {
        h->paceStarted = true;
        h->paceDeadlineNs = AudHalMonotonicNs();
    }
    if (h->client == nullptr) {
        // The stream ended: the device layer opens the device anew, at its own pace.
        return AUD_BACKEND_DEVICE_LOST;
    }
    if (buffer == nullptr) {
        return AUD_BACKEND_WRITE_NOT_DONE;
    }
    h->paceDeadlineNs += h->paceIntervalNs;
    AudHalSleepUntilNs(h->paceDeadlineNs);
    const int64_t now = AudHalMonotonicNs();
    // A stall of the writer (a busy machine ran it late) is caught up: the writes after it go out
    // back to back, so the sink's fill, which the sink played from meanwhile, is back at its
    // target at once. Left lower, each stall would shrink the short buffer for good until the
    // next one found it empty. A stall longer than the buffer ran the sink dry: only what the
    // buffer holds is caught up, which refills it; the rest is a hole nothing can fill, and
    // written late it would only be as much more delay for the rest of the call.
    const int64_t budgetNs = static_cast<int64_t>(WIN_AUDIO_VIRTUAL_TARGET_MS) * 1000000LL - h->paceIntervalNs;
    if (now - h->paceDeadlineNs > budgetNs) {
        WIN_LOG(2, "VirtualDeviceWrite: the writer stalled %lld ms, %lld ms of it not caught up",
                static_cast<long long>((now - h->paceDeadlineNs + h->paceIntervalNs) / 1000000),
                static_cast<long long>((now - h->paceDeadlineNs - budgetNs) / 1000000));
        h->paceDeadlineNs = now - budgetNs;
    }
    const int64_t lateNs = now - h->paceDeadlineNs;
    if (bytes == 0) {
        return AUD_BACKEND_WRITE_NOT_DONE;
    }
    int32_t rc;
    if (UsedByOthers(h)) {
        rc = WriteFollowingTheSink(h, buffer, bytes, lateNs);
    } else {
        // No program records the virtual microphone: the frame is not taken. The end of the
        // stream is looked for all the same.
        ClockFollowReset(&h->follow);
        uint32_t room = 0;
        rc = AudioDevWritable(h->client, &room);
        if (rc != AUDIODEV_E_INVALIDATED) {
            return AUD_BACKEND_WRITE_NOT_DONE;
        }
    }
    if (rc == AUDIODEV_E_INVALIDATED) {
        // The sink or the whole sound server went away, and such a stream never comes back: it
        // is let go, for the device layer to open the device again once the sink is there.
        WIN_LOG(3, "VirtualDeviceWrite: the stream into {%s} ended", WIN_AUDIO_VIRTUAL_SINK);
        WinReleaseStream(h);
        return AUD_BACKEND_DEVICE_LOST;
    }
    if (rc != AUDIODEV_OK) {
        return AUD_BACKEND_WRITE_NOT_DONE;
    }
    return static_cast<int32_t>(bytes);
}
