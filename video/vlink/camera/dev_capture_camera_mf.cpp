/*
 * Runs one local camera from lookup to join: CaptureStart finds the device by its link, SetCapture
 * opens it and picks a media type, and the started stream calls OnReadSample, which hands the
 * device's buffer to the frame callback through DealSample. m_critsec guards the reader and the
 * callback and is held during a delivery, so a started stream is closed only with that lock
 * released. m_stopMutex pairs with the flush condition. The atomic stop and loss flags let a
 * delivery turn back before it takes the lock. Init has to name the camera before CaptureStart
 * looks it up.
 */
#include "dev_capture_camera_mf.h"

#include <strings.h>

#include <chrono>
#include <cstring>

#include "camera_log.h"
#include "vlink_clock.h"
#include "vyra_video_log.h"

namespace {

constexpr long kFail = -2147467259L; // E_FAIL
constexpr uint32_t kFlushWaitMs = 500;
constexpr int kCallbackPolls = 20;
constexpr uint32_t kCallbackPollMs = 5;

bool RealFlushWait(std::condition_variable &cond, std::unique_lock<std::mutex> &lock, uint32_t ms,
                   const std::function<bool()> &pred)
{
    return cond.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

std::atomic<DevCaptureCameraMf::FlushWaitFunc> g_flushWait{RealFlushWait};

// The camera's media types as the capability choice reads them.
class MediaTypeList : public CameraMediaTypeSource {
public:
    // Keeps a reference only: the vector must outlive this object, as the local one in
    // ConfigureSourceReader does.
    explicit MediaTypeList(const std::vector<VyraCameraMediaType> &types) : m_types(types) {}
    long GetNativeMediaType(uint32_t index, CameraNativeMediaType &t) override
    {
        if (index >= m_types.size()) {
            return kNoMoreTypes;
        }
        const VyraCameraMediaType &m = m_types[index];
        t = CameraNativeMediaType{};
        t.majorType = CameraMajorTypeVideo();
        t.subtype = CameraSubtypeFromFourcc(m.fourcc);
        t.rateNumerator = m.rateNumerator;
        t.rateDenominator = m.rateDenominator;
        t.width = m.width;
        t.height = m.height;
        return 0;
    }

private:
    const std::vector<VyraCameraMediaType> &m_types;
};

} // namespace

int32_t TransFormat(int32_t captureImageFormat)
{
    switch (captureImageFormat) {
    case CAPTURE_FORMAT_MJPG:
        return JBXV_IMAGE_MJPEG;
    case CAPTURE_FORMAT_I420:
        return JBXV_IMAGE_I420;
    case CAPTURE_FORMAT_YUY2:
        return JBXV_IMAGE_YUY2;
    case CAPTURE_FORMAT_NV12:
        return JBXV_IMAGE_NV12;
    case CAPTURE_FORMAT_RGB24:
        return JBXV_IMAGE_RGB24;
    default:
        return JBXV_IMAGE_INVALID;
    }
}

std::unique_ptr<IDevCaptureProxy> CreateDevCaptureProxy()
{
    return std::unique_ptr<IDevCaptureProxy>(new (std::nothrow) DevCaptureCameraMf());
}

int DeviceHelpr::EnumerateDevices()
{
    Clear();
    uint32_t count = 0;
    // The first call only counts, the second fills. Cameras may come or go in between, so the list
    // is cut to what was filled: 3 counted and 2 filled leave 2 entries. No camera at all is still
    // success with an empty list; GetDevice then fails.
    int rc = VyraCameraEnumerate(nullptr, 0, &count);
    if (rc == VYRA_CAMERA_OK && count != 0) {
        m_devices.resize(count);
        rc = VyraCameraEnumerate(m_devices.data(), count, &count);
        m_devices.resize(std::min<size_t>(count, m_devices.size()));
    }
    if (rc != VYRA_CAMERA_OK) {
        CAMERA_ERR("MFEnumDeviceSources fatal! hr = %ld", static_cast<long>(rc));
        Clear();
        return 1;
    }
    return 0;
}

int DeviceHelpr::GetDevice(const std::string &name, uint32_t &index) const
{
    for (uint32_t i = 0; i < m_devices.size(); ++i) {
        if (name == m_devices[i].symbolicLink) {
            CAMERA_INFO("GetAllocatedString success! index = %u", i);
            index = i;
            return 0;
        }
    }
    return 1;
}

void DevCaptureCameraMf::SetFlushWaitForTest(FlushWaitFunc wait)
{
    g_flushWait.store(wait == nullptr ? RealFlushWait : wait);
}

DevCaptureCameraMf::DevCaptureCameraMf() = default;

DevCaptureCameraMf::~DevCaptureCameraMf()
{
    {
        // Set first, so a delivery that starts from here on turns back before it takes m_critsec
        // or calls the callback.
        std::lock_guard<std::mutex> stop(m_stopMutex);
        m_stopRequested = true;
    }
    UnwatchRemovals();
    // The streaming thread is joined here: no callback can still run once the object goes.
    ReleaseReader();
}

void DevCaptureCameraMf::OnRemovalThunk(void *self, const char *name)
{
    auto *me = static_cast<DevCaptureCameraMf *>(self);
    const CameraDeviceBroadcast broadcast{kDeviceBroadcastInterface, name};
    int lost = 0;
    // The exchange logs the loss once per start. Nothing is closed here: the flag makes the next
    // OnReadSample return 0, and the reader stays until CaptureStop, the next start or the
    // destructor releases it.
    if (me->CheckDeviceLost(&broadcast, &lost) == 0 && lost == 1 && !me->m_deviceLost.exchange(true)) {
        CAMERA_INFO("m_cameraId = %s device lost", name);
    }
}

void DevCaptureCameraMf::WatchRemovals()
{
    if (m_removalWatch == 0 && VyraCameraWatchRemovals(OnRemovalThunk, this, &m_removalWatch) != VYRA_CAMERA_OK) {
        m_removalWatch = 0; // the stream's own loss still ends the capture
    }
}

void DevCaptureCameraMf::UnwatchRemovals()
{
    if (m_removalWatch != 0) {
        VyraCameraUnwatchRemovals(m_removalWatch);
        m_removalWatch = 0;
    }
}

int DevCaptureCameraMf::Init(std::string cameraId)
{
    std::lock_guard<std::recursive_mutex> lock(m_critsec);
    CAMERA_INFO("cameraId = %s", cameraId.c_str());
    m_cameraId = std::move(cameraId);
    return 0;
}

void DevCaptureCameraMf::SetCaptureCallback(std::function<int(_JBX_V_FRAME &)> callback)
{
    // A delivery runs the callback under this same lock, so a swap from another thread waits until
    // the running call is over.
    std::lock_guard<std::recursive_mutex> lock(m_critsec);
    m_callback.swap(callback);
    callback = nullptr; // the previous one goes before the lock does
}

// True while a reader is held, which is not the same as frames coming in: it stays true after a
// lost device or a failed stream start.
bool DevCaptureCameraMf::IsCapturing() { return m_reader.load() != nullptr; }

void DevCaptureCameraMf::ReleaseReader()
{
    VyraCameraStream *reader = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_critsec);
        // The exchange gives the pointer to one caller alone, so two releases cannot close the
        // same stream twice.
        reader = m_reader.exchange(nullptr);
    }
    // Closed outside the lock: its thread may be waiting for the lock in a delivery.
    VyraCameraStreamClose(reader);
}

int DevCaptureCameraMf::CaptureStart(tagCameraCaptureParams *params)
{
    {
        // A stop flag left true by the last stop would turn away every frame, and an old m_flushed
        // would end the next stop's wait at once.
        std::lock_guard<std::mutex> stop(m_stopMutex);
        m_stopRequested = false;
        m_flushed = false;
    }
    ReleaseReader(); // a reader left from an earlier start
    // Cleared only after the old reader is gone, and before the watch, so a removal reported from
    // now on is kept.
    m_deviceLost = false;
    WatchRemovals();
    std::lock_guard<std::recursive_mutex> lock(m_critsec);
    // Null params keep the request as the previous start left it.
    if (params != nullptr) {
        m_request.frameRate = params->uiFrameRate;
        m_request.width = params->uiWidth;
        m_request.height = params->uiHeight;
    }
    if (m_devices.EnumerateDevices() != 0) {
        CAMERA_ERR("EnumerateDevices fatal! ret = %d", 1);
        return 1;
    }
    uint32_t index = 0;
    int result = 0;
    if (m_devices.GetDevice(m_cameraId, index) != 0) {
        CAMERA_ERR("GetDevice fatal! ret = %d", 1);
        result = 1;
    } else {
        long hr = SetCapture(m_devices.Device(index));
        if (hr < 0) {
            CAMERA_ERR("SetCapture fatal! hr = %ld", hr);
            result = 1;
        }
    }
    // Last, because Device(index) is a reference into this list and SetCapture reads it.
    m_devices.Clear();
    return result;
}

long DevCaptureCameraMf::SetCapture(const VyraCameraDevice &device)
{
    VyraCameraStream *reader = nullptr;
    int rc = VyraCameraStreamOpen(device.symbolicLink, &reader);
    if (rc != VYRA_CAMERA_OK) {
        CAMERA_ERR("ActivateObject fatal! hr = %ld", static_cast<long>(rc));
        return rc;
    }
    m_symbolicLink = device.symbolicLink;
    CAMERA_INFO("OpenMediaSource success!");
    // Stored before the stream starts: OnReadSample takes a null reader for a stopped capture and
    // would return 0 to the first buffer.
    m_reader.store(reader);
    int ret = ConfigureSourceReader();
    if (ret != 0) {
        CAMERA_ERR("ConfigureCapture fatal! ret = %d", ret);
        m_reader.store(nullptr);
        VyraCameraStreamClose(reader); // not started: no thread to wait for
        return kFail;
    }
    m_firstSample = true;
    m_baseTimeNs = 0;
    rc = VyraCameraStreamStart(reader, &m_chosenType, OnSampleThunk, OnFlushThunk, this);
    CAMERA_INFO("start capture!");
    // A failed start keeps the reader until CaptureStop.
    return rc;
}

int DevCaptureCameraMf::ConfigureSourceReader()
{
    std::vector<VyraCameraMediaType> types(VYRA_CAMERA_TYPES_MAX);
    uint32_t count = 0;
    if (VyraCameraQueryMediaTypes(m_symbolicLink.c_str(), types.data(), VYRA_CAMERA_TYPES_MAX, &count) !=
        VYRA_CAMERA_OK) {
        count = 0;
    }
    types.resize(std::min<size_t>(count, types.size()));
    MediaTypeList source(types);
    tagCameraCapability best{};
    int ret = GetBestCalibities(source, m_request, best);
    if (ret != 0) {
        CAMERA_ERR("GetBestCalibities fail! ret = %d", ret);
        return 1;
    }
    CAMERA_INFO("bestCapability Format: %d, Width: %u, Height: %u, FrameRate: %u/%u, index: %lu\n", best.format.format,
                best.width, best.height, best.rateNumerator, best.rateDenominator,
                static_cast<unsigned long>(best.format.index));
    if (best.format.index >= types.size()) {
        CAMERA_ERR("No more media types, index = %lu hr = %ld", static_cast<unsigned long>(best.format.index),
                   CameraMediaTypeSource::kNoMoreTypes);
        return 1;
    }
    // best.format.index is the position in types, since MediaTypeList hands them out in order.
    // Each frame later takes its format and size from m_bestCapParam, not from the buffer.
    m_chosenType = types[best.format.index];
    m_bestCapParam = {best.format.format, best.fps, best.width, best.height};
    CAMERA_INFO("ConfigureSourceReader success! m_bestCapParam set.");
    return 0;
}

int DevCaptureCameraMf::OnSampleThunk(void *self, int status, const uint8_t *data, uint32_t length)
{
    return static_cast<DevCaptureCameraMf *>(self)->OnReadSample(status, data, length);
}

void DevCaptureCameraMf::OnFlushThunk(void *self)
{
    auto *me = static_cast<DevCaptureCameraMf *>(self);
    {
        // Written under the mutex CaptureStop waits with, so the flag cannot change between its
        // test and its sleep and the wake-up is not lost.
        std::lock_guard<std::mutex> stop(me->m_stopMutex);
        me->m_flushed = true;
    }
    me->m_flushCond.notify_one();
}

int DevCaptureCameraMf::OnReadSample(int status, const uint8_t *data, uint32_t length)
{
    // Counted before the reader is tested. CaptureStop clears the reader before it reads the
    // count, so either the stop sees this delivery or the delivery sees the null reader.
    m_callbacksInFlight.fetch_add(1);
    if (status < 0 || m_reader.load() == nullptr || m_stopRequested.load() || m_deviceLost.load()) {
        m_callbacksInFlight.fetch_sub(1);
        CAMERA_INFO("Acquisition has been stopped");
        return 0;
    }
    std::unique_lock<std::recursive_mutex> lock(m_critsec);
    // Tested again, since CaptureStop may have taken the reader while this thread waited for the
    // lock.
    if (m_reader.load() == nullptr) {
        m_callbacksInFlight.fetch_sub(1);
        lock.unlock();
        CAMERA_INFO("Acquisition has been stopped");
        return 0;
    }
    if (m_firstSample) {
        m_firstSample = false;
        m_baseTimeNs = static_cast<int64_t>(VlinkNowNs());
    }
    int more = 1;
    int hr = DealSample(data, length);
    // Only a negative result asks for an end. A null buffer gives 1 and a buffer under 2 bytes
    // gives 0, so both cost one frame and reading goes on.
    if (hr < 0) {
        CAMERA_ERR("deal pSample fail! hr = %ld", static_cast<long>(hr));
        more = 0;
    }
    m_callbacksInFlight.fetch_sub(1);
    return more;
}

int DevCaptureCameraMf::DealSample(const uint8_t *data, uint32_t length)
{
    if (m_bestCapParam.fps == 0 || m_bestCapParam.height == 0 || m_bestCapParam.width == 0) {
        CAMERA_ERR("m_bestCapParam is invalid");
        return -1;
    }
    _JBX_V_FRAME frame{};
    frame.format = TransFormat(m_bestCapParam.format);
    frame.width = m_bestCapParam.width;
    frame.height = m_bestCapParam.height;
    if (!m_callback) {
        return 0; // read and dropped
    }
    if (length < 2) {
        CAMERA_ERR("image fail");
        return 0;
    }
    if (data == nullptr) {
        CAMERA_ERR("%s: data is null", __func__);
        return 1;
    }
    // The device's own buffer, valid during the call: the receiver converts before it returns.
    frame.data = const_cast<uint8_t *>(data);
    frame.size = static_cast<int32_t>(length);
    (void)m_callback(frame);
    return 0;
}

int DevCaptureCameraMf::CaptureStop()
{
    {
        // The flush is asked for with m_stopMutex held, so a flush reported on another thread can
        // be recorded only once the wait has let go of the mutex. The wait is bounded: without a
        // report it costs 500 ms and an error line, and the stop goes on.
        std::unique_lock<std::mutex> stop(m_stopMutex);
        m_stopRequested = true;
        VyraCameraStream *reader = m_reader.load();
        if (reader != nullptr) {
            (void)VyraCameraStreamFlush(reader);
        }
        if (!g_flushWait.load()(m_flushCond, stop, kFlushWaitMs, [this] { return m_flushed; })) {
            VLINK_ERR("CameraMf source Shutdown timeout!");
        }
        m_flushed = false;
    }
    VyraCameraStream *reader = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_critsec);
        // Taking the lock waits out a delivery in progress; later ones find the reader null. The
        // pointer is kept to close the stream after the lock is gone, as its thread may be waiting
        // for it.
        reader = m_reader.exchange(nullptr);
        m_symbolicLink.clear();
        CAMERA_INFO("m_cameraId = %s stop", m_cameraId.c_str());
    }
    if (m_callbacksInFlight.load() != 0) {
        CAMERA_INFO("Need to wait for CALLBACK release");
        // 20 polls of 5 ms: about 100 ms at most, then the stop goes on to the close.
        for (int i = 0; i < kCallbackPolls && m_callbacksInFlight.load() != 0; ++i) {
            VlinkSleepMs(kCallbackPollMs);
        }
    } else {
        CAMERA_INFO("No need to wait for CALLBACK release");
    }
    UnwatchRemovals();
    // Joining the streaming thread: no delivery runs after this returns.
    VyraCameraStreamClose(reader);
    return 0;
}

// Returns 1 only when there is nowhere to put the answer; a broadcast for another device, or no
// reader, is a success with 0. The name is compared without case, unlike in GetDevice: CAM-A
// matches an open cam-a.
int DevCaptureCameraMf::CheckDeviceLost(const CameraDeviceBroadcast *header, int *pbDeviceLost)
{
    if (pbDeviceLost == nullptr) {
        CAMERA_ERR("pbDeviceLost is null");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_critsec);
    *pbDeviceLost = 0;
    if (m_reader.load() != nullptr && header != nullptr && header->kind == kDeviceBroadcastInterface &&
        header->name != nullptr && strcasecmp(header->name, m_symbolicLink.c_str()) == 0) {
        *pbDeviceLost = 1;
    }
    return 0;
}
