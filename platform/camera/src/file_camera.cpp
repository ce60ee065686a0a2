// The file camera: a raw or MJPEG file described by a sidecar, delivered in a loop at its rate
// from the file's memory by a thread of its own. It runs the whole capture road without a camera.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "camera_internal.h"

namespace vyra::camera {

namespace {

// A sidecar is a few short fields, so a longer text is refused before it is parsed.
constexpr size_t kSidecarMax = 4096;
// 512 MiB keeps every offset and length in the file within 32 bits, which the narrowing cast of
// the frame length in Loop relies on.
constexpr uint64_t kFileMax = 512ull << 20;
constexpr size_t kPicturesMax = 100000;
constexpr uint32_t kSideMax = 8192;

// Guards g_memory, which streams set and clear from whatever thread creates or destroys them.
std::mutex g_memoryLock;
std::pair<const uint8_t *, size_t> g_memory{nullptr, 0};

void SkipSpace(std::string_view &t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r')) {
        t.remove_prefix(1);
    }
}

// Consumes c after optional white space. On a mismatch the space is gone but the other character
// stays, so a caller can try a different one next.
bool Take(std::string_view &t, char c)
{
    SkipSpace(t);
    if (t.empty() || t.front() != c) {
        return false;
    }
    t.remove_prefix(1);
    return true;
}

// Reads a quoted string of at most 64 characters. Escapes are refused rather than decoded, which
// is why the first quote found can be taken as the closing one.
bool ReadString(std::string_view &t, std::string &out)
{
    if (!Take(t, '"')) {
        return false;
    }
    size_t end = t.find('"');
    if (end == std::string_view::npos || end > 64 || t.substr(0, end).find('\\') != std::string_view::npos) {
        return false;
    }
    out.assign(t.substr(0, end));
    t.remove_prefix(end + 1);
    return true;
}

// Reads plain decimal digits only. A sign fails at once, while "30.5" gives 30 and leaves ".5", on
// which ParseSidecar then fails for want of a comma or brace.
bool ReadNumber(std::string_view &t, uint32_t &out)
{
    SkipSpace(t);
    uint64_t v = 0;
    size_t n = 0;
    while (n < t.size() && t[n] >= '0' && t[n] <= '9') {
        v = v * 10 + static_cast<uint64_t>(t[n] - '0');
        // Checked at each digit, so v cannot wrap however long the number is: 4294967296 is
        // refused at its last digit.
        if (v > 0xFFFFFFFFull) {
            return false;
        }
        ++n;
    }
    if (n == 0) {
        return false;
    }
    out = static_cast<uint32_t>(v);
    t.remove_prefix(n);
    return true;
}

// Bytes of one uncompressed frame without row padding. 640x480 has an area of 307200: 614400 bytes
// as YUY2, 460800 as I420 or NV12. ParseSidecar admits even sides only, so the division by two is
// exact.
uint64_t RawFrameSize(const FileCameraFormat &f)
{
    const uint64_t area = static_cast<uint64_t>(f.width) * f.height;
    return f.fourcc == VYRA_CAMERA_FOURCC_YUY2 ? 2 * area : area * 3 / 2;
}

// Markers that stand alone, with no length field after them; reading one would take picture data
// for a segment size.
bool IsRestartOrFill(uint8_t m) { return (m >= 0xD0 && m <= 0xD7) || m == 0x01; }

// Plays the frame list over the file's bytes from one thread. Callers only set flags under m_lock
// and signal m_wake; Loop alone makes the callbacks, so a sample and a flush never run at the same
// time.
class FileStream : public Stream {
public:
    // Frames are offsets rather than pointers, so they stay right when the data is moved in. Loop
    // needs at least one frame and a rate above zero; FileOpenStream passes only what Frames and
    // ParseSidecar accepted.
    FileStream(std::vector<uint8_t> data, std::vector<std::pair<size_t, size_t>> frames, uint32_t fps)
        : m_data(std::move(data)), m_frames(std::move(frames)), m_fps(fps)
    {
        std::lock_guard<std::mutex> g(g_memoryLock);
        g_memory = {m_data.data(), m_data.size()};
    }
    ~FileStream() override
    {
        // The thread must be gone before the members it reads are destroyed, and a std::thread
        // destroyed while joinable ends the process.
        Close();
        std::lock_guard<std::mutex> g(g_memoryLock);
        // A stream opened later may have put its own memory here; that entry is left alone.
        if (g_memory.first == m_data.data()) {
            g_memory = {nullptr, 0};
        }
    }

    int Start(const VyraCameraMediaType &type, VyraCameraSampleFunc onSample, VyraCameraFlushFunc onFlush,
              void *context) override
    {
        (void)type; // one media type only
        // Held until m_thread is assigned. Loop takes the same lock first, so no callback runs
        // before Start has finished.
        std::lock_guard<std::mutex> g(m_lock);
        if (m_thread.joinable() || onSample == nullptr) {
            return VYRA_CAMERA_ERR_PARAM;
        }
        m_onSample = onSample;
        m_onFlush = onFlush;
        m_context = context;
        try {
            m_thread = std::thread([this] { Loop(); });
        } catch (const std::system_error &) {
            m_onSample = nullptr;
            m_onFlush = nullptr;
            m_context = nullptr;
            return VYRA_CAMERA_ERR_IO;  // no thread to deliver the frames
        }
        return VYRA_CAMERA_OK;
    }

    // Returns 0 when the request is left for the thread, 1 when no thread runs or the stream is
    // closing. Requests made before the thread looks merge into one onFlush, and a Close that
    // comes first drops them.
    int Flush() override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_thread.joinable() || m_closing) {
            return 1;
        }
        m_flushAsked = true;
        m_wake.notify_all();
        return 0;
    }

    // Waits for a callback in progress to return, so it must not be called from one: the thread
    // would join itself. m_closing is never cleared, and a second call finds nothing to join.
    void Close() override
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_closing = true;
            m_wake.notify_all();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    // Each turn looks at closing, then flush, then the end, then the clock, so a request goes
    // ahead of a frame that is due. Waits may wake early; every path returns to the top and checks
    // again.
    void Loop()
    {
        using Clock = std::chrono::steady_clock;
        // At 30 frames a second this is 33333333 ns.
        const auto period = std::chrono::nanoseconds(1000000000ll / m_fps);
        auto next = Clock::now();
        bool ended = false;
        size_t i = 0;
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            if (m_closing) {
                return;
            }
            if (m_flushAsked) {
                m_flushAsked = false;
                ended = true;
                // Callbacks run without the lock, so they may call Flush themselves and a slow one
                // does not block other callers.
                lock.unlock();
                if (m_onFlush != nullptr) {
                    m_onFlush(m_context);
                }
                lock.lock();
                continue;
            }
            // After a flush or a refused sample no frame follows; the thread stays only to answer
            // a further flush or the close.
            if (ended) {
                m_wake.wait(lock);
                continue;
            }
            if (Clock::now() < next) {
                m_wake.wait_until(lock, next);
                continue;
            }
            const auto &f = m_frames[i];
            // Wraps from the last frame to the first, which makes the file loop without a gap.
            i = (i + 1) % m_frames.size();
            // Counted from the planned time, not from now, so delays do not add up. After a slow
            // callback the overdue frames follow without a wait until the plan is met again.
            next += period;
            lock.unlock();
            // Hands out a pointer into m_data itself, with no copy. It holds until the stream is
            // destroyed.
            int more = m_onSample(m_context, VYRA_CAMERA_OK, m_data.data() + f.first, static_cast<uint32_t>(f.second));
            lock.lock();
            if (more == 0) {
                ended = true;
            }
        }
    }

    std::vector<uint8_t> m_data;
    std::vector<std::pair<size_t, size_t>> m_frames;
    uint32_t m_fps;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_flushAsked = false;
    bool m_closing = false;
    VyraCameraSampleFunc m_onSample = nullptr;
    VyraCameraFlushFunc m_onFlush = nullptr;
    void *m_context = nullptr;
};

// Opens at the end of the file so that tellg gives the size, and checks it against max before
// allocating. An empty file succeeds with empty data; the callers' parsers refuse it.
int ReadFile(const std::string &path, std::vector<uint8_t> &data, uint64_t max)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return VYRA_CAMERA_ERR_NODEV;
    }
    std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > max) {
        return VYRA_CAMERA_ERR_FORMAT;
    }
    data.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char *>(data.data()), size)) {
        return VYRA_CAMERA_ERR_IO;
    }
    return VYRA_CAMERA_OK;
}

int ReadSidecar(const std::string &path, FileCameraFormat &format)
{
    std::vector<uint8_t> text;
    int rc = ReadFile(path + ".json", text, kSidecarMax);
    if (rc != VYRA_CAMERA_OK) {
        // A missing sidecar is a bad parameter, whereas a missing media file stays "no device" in
        // FileOpenStream.
        return rc == VYRA_CAMERA_ERR_NODEV ? VYRA_CAMERA_ERR_PARAM : rc;
    }
    return ParseSidecar(std::string_view(reinterpret_cast<const char *>(text.data()), text.size()), format);
}

// The frames of the file as (offset, length).
int Frames(const FileCameraFormat &f, const std::vector<uint8_t> &data, std::vector<std::pair<size_t, size_t>> &out)
{
    if (f.fourcc == VYRA_CAMERA_FOURCC_MJPG) {
        return SplitJpegStream(data.data(), data.size(), out, kPicturesMax);
    }
    const uint64_t frame = RawFrameSize(f);
    if (frame == 0 || data.size() < frame) {
        return VYRA_CAMERA_ERR_FORMAT;
    }
    // A partial frame at the end is left out. With 460800-byte frames, a file of 1000000 bytes
    // gives two, at 0 and 460800, and the last 78400 bytes are not played.
    for (uint64_t off = 0; off + frame <= data.size() && out.size() < kPicturesMax; off += frame) {
        out.emplace_back(static_cast<size_t>(off), static_cast<size_t>(frame));
    }
    return VYRA_CAMERA_OK;
}

} // namespace

// Accepts one flat object with these four keys in any order; an unknown key fails and a repeated
// one overwrites the earlier value. The caller's format is written only on success.
int ParseSidecar(std::string_view text, FileCameraFormat &format)
{
    if (text.size() > kSidecarMax || !Take(text, '{')) {
        return VYRA_CAMERA_ERR_PARAM;
    }
    FileCameraFormat f{};
    bool first = true;
    for (;;) {
        // Tried before the comma, so "{}" passes here and fails on its zero fields below, while a
        // trailing comma fails because a key must follow it.
        if (Take(text, '}')) {
            break;
        }
        if (!first && !Take(text, ',')) {
            return VYRA_CAMERA_ERR_PARAM;
        }
        first = false;
        std::string key;
        if (!ReadString(text, key) || !Take(text, ':')) {
            return VYRA_CAMERA_ERR_PARAM;
        }
        if (key == "format") {
            std::string v;
            if (!ReadString(text, v)) {
                return VYRA_CAMERA_ERR_PARAM;
            }
            if (v == "I420") {
                f.fourcc = VYRA_CAMERA_FOURCC_I420;
            } else if (v == "YUY2") {
                f.fourcc = VYRA_CAMERA_FOURCC_YUY2;
            } else if (v == "NV12") {
                f.fourcc = VYRA_CAMERA_FOURCC_NV12;
            } else if (v == "MJPG") {
                f.fourcc = VYRA_CAMERA_FOURCC_MJPG;
            } else {
                return VYRA_CAMERA_ERR_PARAM;
            }
        } else if (key == "width" || key == "height" || key == "fps") {
            uint32_t v = 0;
            if (!ReadNumber(text, v)) {
                return VYRA_CAMERA_ERR_PARAM;
            }
            (key == "width" ? f.width : key == "height" ? f.height : f.fps) = v;
        } else {
            return VYRA_CAMERA_ERR_PARAM;
        }
    }
    SkipSpace(text);
    // Zero stands for a field that was not given. Even sides are needed by the formats that share
    // colour samples between neighbouring pixels.
    if (!text.empty() || f.fourcc == 0 || f.width == 0 || f.height == 0 || f.width > kSideMax ||
        f.height > kSideMax || (f.width & 1u) != 0 || (f.height & 1u) != 0 || f.fps == 0 || f.fps > 240) {
        return VYRA_CAMERA_ERR_PARAM;
    }
    format = f;
    return VYRA_CAMERA_OK;
}

// Walks the markers of each picture instead of searching for FF D9, since those bytes may also
// occur inside a segment, such as an embedded thumbnail. Pictures must follow each other directly.
// Once max is reached, the rest is not examined.
int SplitJpegStream(const uint8_t *data, size_t size, std::vector<std::pair<size_t, size_t>> &pictures, size_t max)
{
    pictures.clear();
    size_t p = 0;
    while (p < size && pictures.size() < max) {
        const size_t start = p;
        if (size - p < 4 || data[p] != 0xFF || data[p + 1] != 0xD8) {
            return VYRA_CAMERA_ERR_FORMAT;
        }
        p += 2;
        bool done = false;
        while (!done) {
            if (p >= size || data[p] != 0xFF) {
                return VYRA_CAMERA_ERR_FORMAT;
            }
            // A marker may be preceded by any number of FF fill bytes.
            while (p < size && data[p] == 0xFF) {
                ++p;
            }
            if (p >= size) {
                return VYRA_CAMERA_ERR_FORMAT;
            }
            const uint8_t m = data[p++];
            if (m == 0xD9) {
                done = true;
                break;
            }
            if (IsRestartOrFill(m)) {
                continue;
            }
            if (size - p < 2) {
                return VYRA_CAMERA_ERR_FORMAT;
            }
            // The big-endian length counts its own two bytes: 00 10 is 16, so p moves 16 from the
            // length field to the next marker. Below 2 it would be invalid.
            const size_t len = (static_cast<size_t>(data[p]) << 8) | data[p + 1];
            if (len < 2 || len > size - p) {
                return VYRA_CAMERA_ERR_FORMAT;
            }
            p += len;
            // The scan header was skipped by its length like any segment; the compressed data
            // after it has no length and must be searched.
            if (m == 0xDA) {
                // Entropy-coded data runs to the next marker that is not a stuffed byte or a restart.
                while (p < size) {
                    // FF 00 is a data byte of FF and FF D0 to FF D7 are restarts, so both belong
                    // to the scan. Another marker returns to the segment loop, which also handles
                    // pictures with several scans.
                    if (data[p] == 0xFF && p + 1 < size && (data[p + 1] == 0x00 || (data[p + 1] >= 0xD0 && data[p + 1] <= 0xD7))) {
                        p += 2;
                    } else if (data[p] == 0xFF) {
                        break;
                    } else {
                        ++p;
                    }
                }
            }
        }
        pictures.emplace_back(start, p - start);
    }
    return pictures.empty() ? VYRA_CAMERA_ERR_FORMAT : VYRA_CAMERA_OK;
}

// Reads the sidecar alone; the media file is not opened until FileOpenStream.
int FileCameraDescribe(const std::string &path, VyraCameraDevice &device, VyraCameraMediaType &type)
{
    FileCameraFormat f{};
    int rc = ReadSidecar(path, f);
    if (rc != VYRA_CAMERA_OK) {
        return rc;
    }
    device = VyraCameraDevice{};
    const std::string link = "file:" + path;
    // Refused rather than cut, because a shortened link would name another path. The comparison
    // leaves room for the ending NUL.
    if (link.size() >= sizeof device.symbolicLink) {
        return VYRA_CAMERA_ERR_PARAM;
    }
    std::memcpy(device.symbolicLink, link.c_str(), link.size() + 1);
    std::strcpy(device.friendlyName, "File camera");
    type = VyraCameraMediaType{f.fourcc, f.fourcc, f.width, f.height, f.fps, 1};
    return VYRA_CAMERA_OK;
}

// Loads the whole file before returning, so playback does no disk access. The caller owns the
// stream; on null, error tells why, and on success it is not written.
Stream *FileOpenStream(const std::string &path, int *error)
{
    FileCameraFormat f{};
    int rc = ReadSidecar(path, f);
    std::vector<uint8_t> data;
    std::vector<std::pair<size_t, size_t>> frames;
    if (rc == VYRA_CAMERA_OK) {
        rc = ReadFile(path, data, kFileMax);
    }
    if (rc == VYRA_CAMERA_OK) {
        rc = Frames(f, data, frames);
    }
    if (rc != VYRA_CAMERA_OK) {
        *error = rc;
        return nullptr;
    }
    auto *s = new (std::nothrow) FileStream(std::move(data), std::move(frames), f.fps);
    if (s == nullptr) {
        *error = VYRA_CAMERA_ERR_IO;
    }
    return s;
}

std::pair<const uint8_t *, size_t> FileCameraMemoryForTest()
{
    std::lock_guard<std::mutex> g(g_memoryLock);
    return g_memory;
}

}  // namespace vyra::camera
