/*
 * Replaces the background of camera frames with a still picture, using a person mask from an
 * inference engine loaded at run time. HandleBuffer queues frames, the overlay thread turns each
 * into a 1280x720 BGR copy and hands it to the engine, the engine's callback queues a mask, and
 * the composer thread blends and sends the result on. Frame, copy and mask are matched by queue
 * order alone, so a submitted picture must bring one mask entry, an empty one on failure. The
 * engine library and its state are shared by the whole process, while queues, threads and work
 * buffers belong to a node. While a node is not running, frames pass through unchanged.
 */
#include "background_virtuality_node.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "vlink_clock.h"
#include "vlink_log.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_devm_client.h"
#include "vyra_os_file.h"
#include "vyra_os_thread.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_cv_binder.h"

namespace {

constexpr uint32_t kWorkWidth = 1280;
constexpr uint32_t kWorkHeight = 720;
// Three bytes a pixel with no row padding: 1280 * 720 * 3 = 2764800. ProcessForComputing refuses
// an engine buffer smaller than this.
constexpr uint32_t kCopyBytes = kWorkWidth * kWorkHeight * 3;
// Also bounds how long an idle worker takes to notice that m_running was cleared, since both loops
// test it again after each timed-out wait.
constexpr unsigned kQueueWaitMs = 50;
constexpr uint64_t kStartIntervalMs = 50;
constexpr uint32_t kIntervalWaitMs = 300;
constexpr int kIntervalTries = 5;
constexpr uint32_t kRecreatePauseMs = 50;
constexpr uint32_t kThinFps = 15;
constexpr size_t kOverlayWaiting = 2; // more than this: the oldest goes

// The background's pixel wherever the matting mask (a 0-255 byte or a 0-1 float per pixel of
// the work size) says background: below `person`.
template <typename Mask>
int ComposeBackground(uint8_t *dst, const uint8_t *src, const Mask *mask, Mask person)
{
    // Both pictures must be packed 3-byte images of the work size, because pixel i is addressed at
    // byte 3 * i with no stride. The comparison is strict, so a mask value equal to the threshold
    // keeps the person: with 128 as threshold, 127 takes the background pixel and 128 leaves dst
    // alone.
    if (dst == nullptr || src == nullptr || mask == nullptr) {
        return 1;
    }
    for (uint32_t i = 0; i < kWorkWidth * kWorkHeight; ++i) {
        if (mask[i] < person) {
            std::memcpy(dst + 3 * i, src + 3 * i, 3);
        }
    }
    return 0;
}

const char *const kMattingLibrary = "libvyra_matting_client.dll";
const char *const kComputingLibrary = "libvyra_computing_client.dll";
const char *const kComputingPlugin = "libvyra_computing_video_plugin.dll";
const char *const kModelFile = "\\computing\\x86_64\\Virtualbackground\\best_model_H0605_224_398.xml";

// The matting engine's entry points and the one engine library of the process.
struct MattingApi {
    int (*create)(int);
    int (*init)(const char *, MattingCallbackFunc);
    int (*start)();
    int (*process)(const InoutDetail *);
    int (*stop)();
    int (*remove)();
    int (*appInit)();
};

std::mutex g_loadLock; // the library handle and the entry points, written once under it
void *g_inferClientHandle = nullptr;
MattingApi g_matting{};
// Tells which library g_inferClientHandle is: true for the matting client with g_matting filled
// in, false while the handle is null or belongs to the computing client.
std::atomic<bool> g_mattingLoaded{false};
// Empty selects the normal search in OpenEngine; anything else makes that folder the only place
// looked in.
std::string g_engineFolder;
// Zero means ask the system; SystemBits returns any other value in place of the real one.
std::atomic<int> g_systemBits{0};

// Mode of the engine instance that currently exists in the library. kModeNone makes InitMatting
// create one, so each successful or attempted removal on the start paths resets it.
std::atomic<int> g_mattingMode{BackgroundVirtualityNode::kModeNone};
// Mode the next start tries first. It starts as GPU so that a node started without a finished
// probe still begins there.
std::atomic<int> g_probedMode{BackgroundVirtualityNode::kModeGpu};
// Set once a matting start succeeded and cleared only by ResetEnginesForTest. It survives a node's
// Stop, and Overlayer and StopEngine choose between the two engines by it, not by m_useComputing.
std::atomic<bool> g_initMatting{false};
// Counts constructed nodes, running or not. StopProcess uses it to find out whether the node being
// stopped is the last one that could need the matting engine.
std::atomic<int> g_instanceCount{0};
// Timeouts in a row over all nodes: a successful call from any node sets it back to zero.
std::atomic<uint32_t> g_processTimeoutNum{0};

std::mutex g_callbackLock;
// Keys are node ids for matting and task ids for computing. The weak pointers keep a late engine
// callback from reaching a destroyed node, and keep the map from holding a node alive.
std::unordered_map<int32_t, std::weak_ptr<BackgroundVirtualityNode>> g_callbackMap;

// Frames this node made itself (a composed picture for a camera with other consumers): freed
// when their last reference goes.
class OwnedFrameDeleter : public OsvReleaseBase<OsvGraphicBuffer> {
public:
    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override { delete buffer; }
};

int SystemBits(int &bits)
{
    // A forced value skips the system query altogether, so it also hides a failing query.
    const int forced = g_systemBits.load();
    if (forced != 0) {
        bits = forced;
        return 0;
    }
    DevmSystemInfo info{};
    const int ret = VyraDevmGetSystemInfo(&info);
    bits = info.bits;
    return ret;
}

void *OpenEngine(const char *name)
{
    const std::string file = BackgroundVirtualityNode::EngineFileName(name);
    std::string folder;
    {
        // The folder is copied out under g_loadLock, which is not recursive. A caller that still
        // holds that lock would deadlock here, which is why LoadMatting and LoadComputing release
        // it around this call.
        std::lock_guard<std::mutex> g(g_loadLock);
        folder = g_engineFolder;
    }
    if (!folder.empty()) {
        return OsDLibraryOpen((folder + "/" + file).c_str());
    }
    char dir[PATH_MAX];
    void *handle = nullptr;
    // Passing this function's own address finds the folder of the module that contains this code,
    // so an engine installed beside it wins. Only when that fails is the bare file name left to
    // the system's library search.
    if (OsDLibraryDir(reinterpret_cast<const void *>(&OpenEngine), dir, sizeof(dir)) == 0) {
        handle = OsDLibraryOpen((std::string(dir) + "/" + file).c_str());
    }
    return handle != nullptr ? handle : OsDLibraryOpen(file.c_str());
}

const char *DlError()
{
    const char *e = OsDLibraryError();
    // The result goes straight into a %s, which must not receive a null pointer.
    return e != nullptr ? e : "";
}

// Copies text into a fixed field; false (field holds what fitted) when it does not fit.
bool CopyField(char *field, size_t size, const std::string &text)
{
    // One byte is kept for the terminator: a field of 8 takes at most 7 characters, so a text of
    // 10 is cut to 7 and the result is false. The size must be at least 1, or size - 1 would wrap.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return n == text.size();
}

} // namespace

// ---- Base class ---------------------------------------------------------------------------------

BackgroundVirtualityBaseNode::BackgroundVirtualityBaseNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_BACKGROUND)
{
    m_nodeName = "BG_VIR_" + std::to_string(nodeId);
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), nodeId);
}

BackgroundVirtualityBaseNode::~BackgroundVirtualityBaseNode()
{
    // A derived destructor has already run by now, so the call is qualified to the base version,
    // the only part of the object still there. It is reached with the node open when the derived
    // StopProcess gave up before closing the base.
    if (m_opened.load()) {
        VLINK_WARN("m_nodeId[%u] is no closed", m_nodeId);
        (void)BackgroundVirtualityBaseNode::StopProcess();
        m_opened = false;
    }
}

int BackgroundVirtualityBaseNode::SetParam(const BackgroundVirtualityParams &params)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_params = params;
    // Kept a second time as an atomic, so HandleBuffer can read the rate for each frame without
    // taking m_connectMutex.
    m_frameRate = params.frameRate;
    VLINK_TRACE(VLINK_TRACE_INF, "SetDeviceParam[%d] ok", static_cast<int>(m_nodeId));
    return 0;
}

void BackgroundVirtualityBaseNode::GetParam(BackgroundVirtualityParams &params)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    params = m_params;
}

int BackgroundVirtualityBaseNode::StartProcess()
{
    VLINK_INFO("BackgroundVirtualityBaseNode StartProcess");
    if (m_opened.load()) {
        VLINK_INFO("m_nodeId[%u] is already opened", m_nodeId);
        return 0;
    }
    if (VideoVlinkNode::StartProcess() != 0) {
        VLINK_ERR("StartProcess failed[%u]", m_nodeId);
        return 1;
    }
    m_isStart = true; // frames are taken from now on, passed through or replaced
    m_opened = true;
    return 0;
}

int BackgroundVirtualityBaseNode::StopProcess()
{
    VLINK_INFO("BackgroundVirtualityBaseNode StopProcess");
    if (!m_opened.load()) {
        VLINK_INFO("m_nodeId[%u] already closed", m_nodeId);
        return 0;
    }
    m_isStart = false;
    // On failure m_opened stays true although frames are no longer taken, so another StopProcess
    // call tries again instead of returning early as already closed.
    if (VideoVlinkNode::StopProcess() != 0) {
        VLINK_ERR("StopProcess failed[%u]", m_nodeId);
        return 1;
    }
    m_opened = false;
    VLINK_TRACE(VLINK_TRACE_INF, "StopProcess node[%u] ok", m_nodeId);
    return 0;
}

int BackgroundVirtualityBaseNode::SetEnable(bool enable)
{
    VLINK_INFO("BackgroundVirtualityBaseNode::SetEnable enter enable:%d", enable ? 1 : 0);
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        if (enable == m_enabled) {
            return 0;
        }
        // Records the request, not its outcome. After a failed Start the flag stays true, so
        // SetEnable(false) still reaches Stop and clears what a partial start left running. The
        // lock is dropped before Start or Stop, which join threads and wait on the engine.
        m_enabled = enable;
    }
    if (enable) {
        VLINK_INFO("BackgroundVirtualityBaseNode start");
        if (Start() != 0) {
            VLINK_ERR("SetEnable Start failed[%u]", m_nodeId);
            return 1;
        }
    } else {
        VLINK_INFO("BackgroundVirtualityBaseNode stop");
        if (Stop() != 0) {
            VLINK_ERR("SetEnable Stop failed[%u]", m_nodeId);
            return 1;
        }
    }
    VLINK_INFO("BackgroundVirtualityBaseNode::SetEnable end");
    return 0;
}

bool BackgroundVirtualityBaseNode::IsEnabled()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    return m_enabled;
}

void BackgroundVirtualityBaseNode::ReleaseBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("buffer is nullptr");
        return;
    }
    buffer->DecreaseRef();
}

// ---- The working node ---------------------------------------------------------------------------

BackgroundVirtualityNode::BackgroundVirtualityNode(uint32_t nodeId) : BackgroundVirtualityBaseNode(nodeId)
{
    // An empty matrix that SetParam resizes the picture into. Until a picture has been read it
    // stays empty, and DataOverlayer fails for every frame.
    m_background = vlinkcv::CMatCreateEmpty();
    g_instanceCount.fetch_add(1);
}

BackgroundVirtualityNode::~BackgroundVirtualityNode()
{
    (void)StopProcess();
    // StopProcess returns early on a node that is not open, so the threads of an enabled but
    // unopened node would otherwise outlive the object they point to.
    if (m_running.load()) {
        (void)Stop(); // enabled on a node that was never opened
    }
    DrainQueues(); // masks a stopped node was still given
    DestroyWorkBuffers();
    {
        std::lock_guard<std::mutex> g(m_pictureLock);
        if (m_background != nullptr) {
            vlinkcv::CMatDestroy(m_background);
            m_background = nullptr;
        }
    }
    // Registration can change from one handle to another, but a node owns at most one entry, so
    // erasing the current handle is enough. A negative value means it was never registered.
    if (m_registered >= 0) {
        std::lock_guard<std::mutex> g(g_callbackLock);
        g_callbackMap.erase(m_registered);
    }
    g_instanceCount.fetch_sub(1);
}

std::string BackgroundVirtualityNode::Utf8ToGbk(const char *text) { return text != nullptr ? text : ""; }

std::string BackgroundVirtualityNode::EngineFileName(const char *name)
{
    std::string file = name != nullptr ? name : "";
    const std::string windows = ".dll";
    // Only a trailing ".dll" is exchanged: "a.dll" becomes "a.so", while "a.dll.bak" and a name
    // shorter than four characters come back unchanged. Null gives an empty name.
    if (file.size() >= windows.size() && file.compare(file.size() - windows.size(), windows.size(), windows) == 0) {
        file.replace(file.size() - windows.size(), windows.size(), ".so");
    }
    return file;
}

int BackgroundVirtualityNode::SetParam(const BackgroundVirtualityParams &params)
{
    (void)BackgroundVirtualityBaseNode::SetParam(params);
    BackgroundVirtualityParams stored{};
    GetParam(stored);
    // Held through reading and resizing, because the composer reads the same matrix in
    // DataOverlayer. A picture can thus be changed while the node runs, at the price of the
    // composer waiting for the file to be read.
    std::lock_guard<std::mutex> g(m_pictureLock);
    // The path ends within its field, terminated or not.
    const auto *chars = reinterpret_cast<const char *>(stored.engineParams);
    const std::string path = Utf8ToGbk(std::string(chars, strnlen(chars, sizeof(stored.engineParams))).c_str());
    CMat *picture = vlinkcv::CImread(path.c_str(), vlinkcv::C_IMREAD_COLOR());
    // On an unreadable picture the previous background stays in use, although the new parameters,
    // frame rate included, have already been stored by the base class.
    if (picture == nullptr || vlinkcv::CMatEmpty(picture)) {
        VLINK_ERR("read image faild, file path[%s]", path.c_str());
        if (picture != nullptr) {
            vlinkcv::CMatDestroy(picture);
        }
        return 1;
    }
    // The picture is stretched to 1280x720 whatever its proportions, since composing matches
    // background, copy and mask pixel by pixel.
    CSize *size = vlinkcv::CSizeCreate(static_cast<int>(kWorkWidth), static_cast<int>(kWorkHeight));
    vlinkcv::CResize(picture, m_background, size);
    vlinkcv::CMatDestroy(picture);
    vlinkcv::CSizeDestroy(size);
    return 0;
}

int BackgroundVirtualityNode::StartProcess()
{
    VLINK_INFO("BackgroundVirtualityNode StartProcess");
    if (BackgroundVirtualityBaseNode::StartProcess() != 0) {
        VLINK_ERR("StartProcess failed[%d]", static_cast<int>(m_nodeId));
        return 1;
    }
    return 0;
}

int BackgroundVirtualityNode::StopProcess()
{
    VLINK_INFO("BackgroundVirtualityNode StopProcess");
    if (!m_opened.load()) {
        VLINK_INFO("m_nodeId[%u] already closed", m_nodeId);
        return 0;
    }
    // A failed Stop is only logged. It has joined the threads and emptied the queues by then, so
    // closing can go on.
    if (Stop() != 0) {
        VLINK_ERR("Stop failed[%d]", static_cast<int>(m_nodeId));
    }
    // The count still includes this node, as only the destructor lowers it; 1 therefore means no
    // other node exists. Other nodes would lose the shared engine if it were removed earlier. When
    // the removal fails, the base part stays open and is closed by the base destructor.
    if (g_initMatting.load() && g_instanceCount.load() == 1 && g_mattingLoaded.load()) {
        VLINK_INFO("start mattingDelete");
        if (g_matting.remove() != 0) {
            VLINK_ERR("matting delete Error");
            return 1;
        }
        g_mattingMode = kModeNone;
    }
    VLINK_INFO("BackgroundVirtualityNode StopProcess end");
    return BackgroundVirtualityBaseNode::StopProcess();
}

void BackgroundVirtualityNode::HoldFrame(OsvGraphicBuffer *frame)
{
    (void)frame;
    // Only counts. No reference is added, because HandleBuffer takes over the one its caller
    // passed in; ReleaseHeld gives that one back, so each held frame must reach it exactly once.
    m_bufferCnt.fetch_add(1);
}

void BackgroundVirtualityNode::ReleaseHeld(OsvGraphicBuffer *frame)
{
    m_bufferCnt.fetch_sub(1);
    ReleaseBuffer(frame);
}

int BackgroundVirtualityNode::HandleBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("m_nodeId[%u] buffer is nullptr", m_nodeId);
        return 1;
    }
    // Start and Stop hold the same lock, so a frame sees the node either fully started or fully
    // stopped, and none can enter the overlay queue while Stop empties it.
    std::lock_guard<std::mutex> lock(m_nodeLock);
    if (!m_running.load()) {
        const int ret = SendBuffer(buffer);
        // When sending fails, the reference stays with the caller along with the non-zero result.
        // On the running path below, the result is always 0 and the reference is always taken
        // over.
        if (ret == 0) {
            buffer->DecreaseRef();
        }
        return ret;
    }
    ++m_frameCount;
    if (!KeepFrame(m_frameCount, m_frameRate.load())) {
        buffer->DecreaseRef();
        return 0;
    }
    // Tested before adding, so up to three frames can wait: with three queued, the oldest is
    // released and the new one makes three again. Dropping the oldest keeps the delay bounded when
    // conversion or the engine is slower than the camera.
    if (m_overlayQueue.size() > kOverlayWaiting) {
        OsvGraphicBuffer *oldest = nullptr;
        if (m_overlayQueue.dequeue(&oldest, 0)) {
            ReleaseHeld(oldest);
        }
    }
    HoldFrame(buffer);
    m_overlayQueue.enqueue(buffer);
    return 0;
}

void BackgroundVirtualityNode::HandleOverlayBuffer()
{
    VLINK_INFO("HandleOverlayBuffer enter");
    while (m_running.load()) {
        OsvGraphicBuffer *frame = nullptr;
        if (!m_overlayQueue.dequeue(&frame, kQueueWaitMs)) {
            continue;
        }
        // On success the frame belongs to m_sourceQueue and may already have been released by the
        // composer, so it must not be touched here. Only a failure leaves it with this loop.
        if (Overlayer(frame) != 0) {
            ReleaseHeld(frame);
        }
    }
    VLINK_INFO("HandleOverlayBuffer exit");
}

int BackgroundVirtualityNode::Overlayer(OsvGraphicBuffer *frame)
{
    OsvGraphicBuffer *copy = nullptr;
    if (DataConvertBeforeVirtual(frame, copy) != 0) {
        VLINK_ERR("data convert before virtual failed");
        return 1;
    }
    const int ret = g_initMatting.load() ? ProcessForMatting(frame, copy) : ProcessForComputing(frame, copy);
    if (ret != 0) {
        VLINK_ERR("%s", g_initMatting.load() ? "ProcessForMatting buffer failed" : "ProcessForComputing buffer failed");
        VLINK_ERR("Process buffer failed");
        // Both process functions withdraw their queue entries before returning an error, so the
        // copy is owned here again. After a success the composer deletes it.
        delete copy;
        return 1;
    }
    return 0;
}

int BackgroundVirtualityNode::DataConvertBeforeVirtual(OsvGraphicBuffer *frame, OsvGraphicBuffer *&copy)
{
    OsvGraphicBufferInfo info{};
    if (frame->GetImageInfo(info) != 0 || info.width == 0 || info.height == 0) {
        return 1;
    }
    // A frame turned by 90 or 270 degrees comes out with its sides exchanged.
    const bool swap = info.rotation == 90 || info.rotation == 270;
    // The buffer takes the upright size: a 1280x720 frame turned by 90 degrees needs 720x1280.
    // Rotations of 0 and 180 keep the sides.
    const uint32_t w = swap ? info.height : info.width;
    const uint32_t h = swap ? info.width : info.height;
    // Kept from frame to frame and made anew only when the upright size changes. The overlay
    // thread alone uses it and m_argb720 while running, so no lock is needed; DestroyWorkBuffers
    // runs after that thread is joined.
    if (m_argbFull == nullptr || m_argbFull->GetWidth() != w || m_argbFull->GetHeight() != h) {
        delete m_argbFull;
        m_argbFull = new (std::nothrow) OsvGraphicBuffer(w, h, VLINK_FORMAT_ARGB, false, false);
        if (m_argbFull == nullptr || !m_argbFull->IsAllocSuccess()) {
            delete m_argbFull;
            m_argbFull = nullptr;
            return 1;
        }
    }
    if (ConvertToARGB(frame, m_argbFull, info.rotation) != 0) {
        VLINK_ERR("ConvertToARGB Error");
        return 1;
    }
    if (m_argb720 == nullptr) {
        m_argb720 = new (std::nothrow) OsvGraphicBuffer(kWorkWidth, kWorkHeight, VLINK_FORMAT_ARGB, false, false);
        if (m_argb720 == nullptr || !m_argb720->IsAllocSuccess()) {
            delete m_argb720;
            m_argb720 = nullptr;
            return 1;
        }
    }
    OsvGraphicBufferInfo full{};
    (void)m_argbFull->GetImageInfo(full);
    // Scaled to the work size without keeping proportions. The mask has the same size and
    // distortion as the copy, so they still agree pixel by pixel.
    if (ARGBScale(m_argbFull->GetData(), OsvArgbRect{w, h, full.stride[0], 0}, m_argb720->GetData(),
                  OsvArgbRect{kWorkWidth, kWorkHeight, kWorkWidth, 0}) != 0) {
        VLINK_ERR("ARGBScale Error");
        return 1;
    }
    copy = new (std::nothrow) OsvGraphicBuffer(kWorkWidth, kWorkHeight, VLINK_FORMAT_BGR24, false, false);
    if (copy == nullptr || !copy->IsAllocSuccess() || ARGBToRGB24(m_argb720, copy) != 0) {
        VLINK_ERR("ARGBToRGB24 Error");
        // Overlayer does not delete the copy when this method fails, so it is freed here and the
        // caller's pointer cleared.
        delete copy;
        copy = nullptr;
        return 1;
    }
    EnhanceContrastRGB(copy);
    return 0;
}

void BackgroundVirtualityNode::EnhanceContrastRGB(OsvGraphicBuffer *copy)
{
    // The matrix takes rows before columns, hence height first. If either matrix cannot be made,
    // the contrast step is skipped without an error and the picture goes on as it is.
    CMat *source = vlinkcv::CMatCreateFromData(static_cast<int>(kWorkHeight), static_cast<int>(kWorkWidth),
                                               vlinkcv::C_CV_8UC3(), copy->GetData());
    CMat *scratch = vlinkcv::CMatCreateEmpty();
    if (source != nullptr && scratch != nullptr) {
        vlinkcv::CapplyCLAHE(source, scratch, 1.0);
    }
    if (source != nullptr) {
        vlinkcv::CMatDestroy(source);
    }
    if (scratch != nullptr) {
        vlinkcv::CMatDestroy(scratch);
    }
}

void *BackgroundVirtualityNode::HandleBufferThread(void *self)
{
    (void)OsPthreadSetName("VIRTAL_BG_HANDLE");
    auto *node = static_cast<BackgroundVirtualityNode *>(self);
    while (node->m_running.load()) {
        float *mask = nullptr;
        // The mask paces this thread: nothing is taken from the other two queues until an entry
        // arrives, and then exactly one of each is taken. Taking a copy or frame without its mask
        // would shift every later pairing by one picture.
        if (!node->m_maskQueue.dequeue(&mask, kQueueWaitMs)) {
            continue;
        }
        // Frames and copies go into their queues before their picture goes to the engine, so the
        // pair of a mask is there when the mask is.
        OsvGraphicBuffer *copy = nullptr;
        OsvGraphicBuffer *frame = nullptr;
        if (node->m_copyQueue.dequeue(&copy, kQueueWaitMs) && node->m_sourceQueue.dequeue(&frame, kQueueWaitMs)) {
            if (mask == nullptr) {
                // The frame is dropped, not passed on unchanged, so a failed mask shows as a
                // missing frame and never as the real background.
                node->ReleaseHeld(frame); // the engine failed on this picture
            } else if (node->DataOverlayer(frame, mask, copy) != 0) {
                node->ReleaseHeld(frame);
                VLINK_ERR("DataOverlayer failed");
            } else {
                delete copy;
                copy = nullptr;
                // DataOverlayer either wrote into the camera's frame or left a separate one in
                // m_composed. That one is sent instead, and the composer then drops its own
                // reference, so the frame lives until the last consumer lets go.
                OsvGraphicBuffer *out = node->m_composed != nullptr ? node->m_composed : frame;
                if (node->SendBuffer(out) != 0) {
                    VLINK_ERR("BackgroundVirtualityNode SendBuffer failed");
                }
                if (node->m_composed != nullptr) {
                    node->m_composed->DecreaseRef();
                    node->m_composed = nullptr;
                }
                node->ReleaseHeld(frame);
            }
        }
        // Frees the copy on the failure paths, including the case where no frame was found for it;
        // after a success it is already null. The mask block goes back to the pool in either case,
        // so that callbacks do not run out of blocks.
        delete copy;
        if (mask != nullptr) {
            node->m_maskPool.enqueue(mask);
        }
    }
    VLINK_INFO("HandleBufferThread exit");
    return nullptr;
}

bool BackgroundVirtualityNode::HasOtherConsumers()
{
    for (const NodePtr &prev : CopyPrevConnectList()) {
        // A source that feeds this node alone has one next node. With a preview attached to it as
        // well there are two, and writing into the frame would change what the preview shows. The
        // links are read again for each frame, so consumers may come and go.
        if (prev && prev->CopyNextConnectList().size() > 1) {
            return true;
        }
    }
    return false;
}

int BackgroundVirtualityNode::Compose32(uint8_t *dst, const uint8_t *src, const uint8_t *mask)
{
    return ComposeBackground(dst, src, mask, static_cast<uint8_t>(128));
}

int BackgroundVirtualityNode::Compose64(uint8_t *dst, const uint8_t *src, const float *mask)
{
    return ComposeBackground(dst, src, mask, 0.5f);
}

int BackgroundVirtualityNode::DataOverlayer(OsvGraphicBuffer *frame, float *mask, OsvGraphicBuffer *copy)
{
    {
        // Keeps SetParam from replacing the picture during the blend. The lock ends with this
        // block, so the slower conversion and scaling below do not hold up a new picture.
        std::lock_guard<std::mutex> g(m_pictureLock);
        uint8_t *background = m_background != nullptr && !vlinkcv::CMatEmpty(m_background)
                                  ? vlinkcv::CMatData(m_background)
                                  : nullptr;
        // The engines give one float a pixel: the person's share, background below one half.
        if (copy->GetData() == nullptr || mask == nullptr || background == nullptr ||
            Compose64(copy->GetData(), background, mask) != 0) {
            VLINK_ERR("Compose64 failed");
            return 1;
        }
    }
    // Used by the composer thread only, and kept between frames because its size never changes.
    if (m_i420720 == nullptr) {
        m_i420720 = new (std::nothrow) OsvGraphicBuffer(kWorkWidth, kWorkHeight, VLINK_FORMAT_I420, false, false);
        if (m_i420720 == nullptr || !m_i420720->IsAllocSuccess()) {
            delete m_i420720;
            m_i420720 = nullptr;
            return 1;
        }
    }
    if (RGBToYUV420(copy, m_i420720) != 0) {
        VLINK_ERR("RGBToYUV420SP failed");
        return 1;
    }
    if (HasOtherConsumers()) {
        // Other nodes read the camera's frame too: the composed picture goes into a frame of its
        // own, the camera's frame stays as it was.
        if (!m_loggedOwnBuffer.exchange(true)) {
            VLINK_INFO("m_nodeId[%u] camera frame is shared: composing into a new frame", m_nodeId);
        }
        OsvGraphicBufferInfo info{};
        (void)frame->GetImageInfo(info);
        auto *own = new (std::nothrow) OsvGraphicBuffer(info.width, info.height, VLINK_FORMAT_I420, false, false);
        if (own == nullptr || !own->IsAllocSuccess()) {
            delete own;
            return 1;
        }
        const int ret = I420Scale(m_i420720, own);
        if (ret != 0) {
            VLINK_ERR("I420Scale failed ret:%d", ret);
            delete own;
            return 1;
        }
        // Keeps the camera's image number on the new frame, so it still counts as the same picture
        // further down the graph.
        own->SetSrcImgNo(frame->GetSrcImgNo());
        // The release target and the first reference must be set before the frame is sent: the
        // reference is the composer's own, and without the target nobody would delete the frame
        // once the last reference goes.
        own->SetReleaseTarget(std::make_shared<OwnedFrameDeleter>());
        own->IncreaseRef();
        m_composed = own; // sent by the composer in place of the camera's frame
        return 0;
    }
    // No other node reads this frame, so the composed picture is scaled straight over the camera's
    // pixels and no new frame has to be allocated.
    const int ret = I420Scale(m_i420720, frame);
    if (ret != 0) {
        VLINK_ERR("I420Scale failed ret:%d", ret);
        return 1;
    }
    return 0;
}

size_t BackgroundVirtualityNode::QueuedForTest()
{
    return m_sourceQueue.size() + m_copyQueue.size() + m_maskQueue.size() + m_overlayQueue.size();
}

int BackgroundVirtualityNode::Start()
{
    std::lock_guard<std::mutex> lock(m_nodeLock);
    VLINK_INFO("BackgroundVirtualityNode start");
    if (m_running.load()) {
        return 0;
    }
    // The engine comes first: if it cannot start, no thread exists yet and there is nothing to
    // undo.
    if (StartEngine() != 0) {
        return 1;
    }
    m_frameCount = 0;
    // Set before the threads are made, since both loops test it first and would otherwise end at
    // once.
    m_running = true;
    try {
        m_overlayThread = std::thread(&BackgroundVirtualityNode::HandleOverlayBuffer, this);
    } catch (const std::system_error &) {
        VLINK_ERR("overlay thread cannot be started");
        m_running = false;
        (void)StopEngine();
        return 1;
    }
    // On success m_composerStarted is set, which is what tells Stop to join. A failed create must
    // leave it false, because m_composer then names no thread.
    const int ret = OsPthreadCreate(&m_composer, nullptr, &BackgroundVirtualityNode::HandleBufferThread, this);
    if (ret != 0) {
        VLINK_ERR("OsPthreadCreate HandleBufferThread failed[%d]", ret);
        return 1; // the overlay thread and the running state stay until Stop
    }
    m_composerStarted = true;
    // Filled while m_nodeLock is still held, so HandleBuffer cannot bring in a frame before the
    // blocks exist. A failed allocation just gives a smaller pool, and TakeMaskBlock can add
    // blocks later.
    for (uint32_t i = 0; i < kMaskPoolBlocks; ++i) {
        float *block = new (std::nothrow) float[kMaskBytes / sizeof(float)];
        if (block != nullptr) {
            m_maskBlocks.fetch_add(1);
            m_maskPool.enqueue(block);
        }
    }
    return 0;
}

int BackgroundVirtualityNode::Stop()
{
    std::lock_guard<std::mutex> lock(m_nodeLock);
    VLINK_INFO("Stop enter");
    if (!m_running.load()) {
        VLINK_INFO("Stop already close");
        return 0;
    }
    // The order matters: the overlay thread ends first so that no new picture reaches the engine,
    // then the engine stops, then the composer is joined, and only then are queues and buffers
    // freed. A worker that took m_nodeLock would deadlock with these joins.
    m_running = false;
    if (m_overlayThread.joinable()) {
        m_overlayThread.join();
    }
    // A failed engine stop is reported, but the composer is joined and the queues emptied all
    // the same: a later start must not find a second composer on the same queues.
    const int engine = StopEngine();
    if (m_composerStarted) {
        (void)OsPthreadJoin(m_composer, nullptr);
        m_composerStarted = false;
    }
    DrainQueues();
    DestroyWorkBuffers();
    if (engine != 0) {
        return 1;
    }
    VLINK_INFO("Stop end");
    return 0;
}

void BackgroundVirtualityNode::DrainQueues()
{
    OsvGraphicBuffer *frame = nullptr;
    while (m_sourceQueue.dequeue(&frame, 0)) {
        ReleaseHeld(frame);
    }
    float *mask = nullptr;
    // Masks go back to the pool first, and the pool is then freed as a whole, so m_maskBlocks
    // falls by one for each block deleted. Empty entries own no memory and are skipped.
    while (m_maskQueue.dequeue(&mask, 0)) {
        if (mask != nullptr) {
            m_maskPool.enqueue(mask);
        }
    }
    while (m_maskPool.dequeue(&mask, 0)) {
        delete[] mask;
        m_maskBlocks.fetch_sub(1);
    }
    OsvGraphicBuffer *copy = nullptr;
    while (m_copyQueue.dequeue(&copy, 0)) {
        delete copy;
    }
    while (m_overlayQueue.dequeue(&frame, 0)) {
        ReleaseHeld(frame);
    }
}

bool BackgroundVirtualityNode::KeepFrame(uint32_t n, uint32_t fps)
{
    // Thins faster cameras to about 15 frames a second, spread evenly. At 30, n * 15 % 30 is 15
    // for odd n and 0 for even n, so every second frame stays. At 25, n = 1 to 5 gives 10, 20, 5,
    // 15, 0, which keeps three of five. Rates up to 15 keep everything.
    return fps < kThinFps + 1 || (n * (fps - kThinFps)) % fps < kThinFps;
}

void BackgroundVirtualityNode::DestroyWorkBuffers()
{
    delete m_argbFull;
    m_argbFull = nullptr;
    delete m_argb720;
    m_argb720 = nullptr;
    delete m_i420720;
    m_i420720 = nullptr;
}

// ---- Engines ------------------------------------------------------------------------------------

void BackgroundVirtualityNode::SetEngineFolderForTest(const std::string &folder)
{
    std::lock_guard<std::mutex> g(g_loadLock);
    g_engineFolder = folder;
}

void BackgroundVirtualityNode::SetSystemBitsForTest(int bits) { g_systemBits = bits; }

void BackgroundVirtualityNode::ResetEnginesForTest()
{
    std::lock_guard<std::mutex> g(g_loadLock);
    if (g_mattingLoaded.load()) {
        (void)g_matting.remove();
    }
    // Forgotten, not closed: a loaded engine stays mapped for the process, as it does outside
    // the tests (its state lives until the process ends).
    g_inferClientHandle = nullptr;
    g_matting = MattingApi{};
    g_mattingLoaded = false;
    g_mattingMode = kModeNone;
    g_probedMode = kModeGpu;
    g_initMatting = false;
    g_processTimeoutNum = 0;
}

int BackgroundVirtualityNode::MattingModeForTest() { return g_mattingMode.load(); }
int BackgroundVirtualityNode::ProbedModeForTest() { return g_probedMode.load(); }
uint32_t BackgroundVirtualityNode::TimeoutCountForTest() { return g_processTimeoutNum.load(); }

int BackgroundVirtualityNode::LoadMatting()
{
    std::unique_lock<std::mutex> g(g_loadLock);
    // One engine library serves the whole process, so a handle already present is either the
    // matting client, ready for use, or the computing client, which rules matting out.
    if (g_inferClientHandle != nullptr) {
        return g_mattingLoaded.load() ? 0 : 1; // the one library is the computing client
    }
    g.unlock(); // the folder is read under the same lock
    void *handle = OpenEngine(kMattingLibrary);
    g.lock();
    if (handle == nullptr) {
        VLINK_ERR("libvyra_matting_client open failed:%s", DlError());
        return 1;
    }
    // The lock was free during the open, so the check is repeated. The thread that comes second
    // closes its own handle and uses the first one's result.
    if (g_inferClientHandle != nullptr) { // another thread loaded it meanwhile
        (void)OsDLibraryClose(handle);
        return g_mattingLoaded.load() ? 0 : 1;
    }
    MattingApi api{};
    api.create = reinterpret_cast<int (*)(int)>(OsDLibrarySym(handle, "MattingCreate"));
    api.init = reinterpret_cast<int (*)(const char *, MattingCallbackFunc)>(OsDLibrarySym(handle, "MattingInit"));
    api.start = reinterpret_cast<int (*)()>(OsDLibrarySym(handle, "MattingStart"));
    api.process = reinterpret_cast<int (*)(const InoutDetail *)>(OsDLibrarySym(handle, "MattingProcess"));
    api.stop = reinterpret_cast<int (*)()>(OsDLibrarySym(handle, "MattingStop"));
    api.remove = reinterpret_cast<int (*)()>(OsDLibrarySym(handle, "MattingDelete"));
    api.appInit = reinterpret_cast<int (*)()>(OsDLibrarySym(handle, "MattingAPPInit"));
    // All entry points are required. They are gathered in a local struct and published only when
    // complete, so g_matting never holds a partly filled table.
    if (api.create == nullptr || api.init == nullptr || api.start == nullptr || api.process == nullptr ||
        api.stop == nullptr || api.remove == nullptr || api.appInit == nullptr) {
        VLINK_ERR("OsDLibrarySym failed :%s", DlError());
        (void)OsDLibraryClose(handle);
        g_inferClientHandle = nullptr;
        return 1;
    }
    g_matting = api;
    g_inferClientHandle = handle;
    g_mattingLoaded = true;
    return 0;
}

int BackgroundVirtualityNode::LoadComputing()
{
    std::unique_lock<std::mutex> g(g_loadLock);
    // A handle opened earlier is used again, but the entry points are looked up for each node, as
    // m_computing is a member. If the handle is the matting client, these names are not found and
    // the start fails.
    void *handle = g_inferClientHandle;
    bool opened = false;
    if (handle == nullptr) {
        g.unlock();
        handle = OpenEngine(kComputingLibrary);
        g.lock();
        if (handle == nullptr) {
            VLINK_ERR("libvyra_computing_client open failed:%s", DlError());
            return 1;
        }
        if (g_inferClientHandle != nullptr) {
            (void)OsDLibraryClose(handle);
            handle = g_inferClientHandle;
        } else {
            opened = true;
        }
    }
    ComputingApi api{};
    api.clientInit = reinterpret_cast<decltype(api.clientInit)>(OsDLibrarySym(handle, "VyraComputingClientInit"));
    api.createTask = reinterpret_cast<decltype(api.createTask)>(OsDLibrarySym(handle, "VyraComputingCreateTask"));
    api.startTask = reinterpret_cast<decltype(api.startTask)>(OsDLibrarySym(handle, "VyraComputingStartTask"));
    api.stopTask = reinterpret_cast<decltype(api.stopTask)>(OsDLibrarySym(handle, "VyraComputingStopTask"));
    api.getBuffer = reinterpret_cast<decltype(api.getBuffer)>(OsDLibrarySym(handle, "VyraComputingGetBuffer"));
    api.inference = reinterpret_cast<decltype(api.inference)>(OsDLibrarySym(handle, "VyraComputingInference"));
    api.destroyTask = reinterpret_cast<decltype(api.destroyTask)>(OsDLibrarySym(handle, "VyraComputingDestroyTask"));
    api.queryResourceUsage =
        reinterpret_cast<decltype(api.queryResourceUsage)>(OsDLibrarySym(handle, "VyraComputingQueryResourceUsage"));
    api.updateTaskParams =
        reinterpret_cast<decltype(api.updateTaskParams)>(OsDLibrarySym(handle, "VyraComputingUpdateTaskParams"));
    api.returnBuffer = reinterpret_cast<decltype(api.returnBuffer)>(OsDLibrarySym(handle, "VyraComputingReturnBuffer"));
    if (api.clientInit == nullptr || api.createTask == nullptr || api.startTask == nullptr ||
        api.stopTask == nullptr || api.getBuffer == nullptr || api.inference == nullptr ||
        api.destroyTask == nullptr || api.queryResourceUsage == nullptr || api.updateTaskParams == nullptr ||
        api.returnBuffer == nullptr) {
        VLINK_ERR("OsDLibrarySym failed :%s", DlError());
        if (opened) {
            (void)OsDLibraryClose(handle);
        }
        // A library another engine already runs from stays open under it.
        return 1;
    }
    // Published only after every symbol was found. On the failure path above, only a handle opened
    // by this very call is closed.
    if (opened) {
        g_inferClientHandle = handle;
    }
    m_computing = api;
    return 0;
}

void BackgroundVirtualityNode::GetModelAddr(std::string &path)
{
    const char *dir = VyraOmCustUtilGetCfgPath(0);
    // With a configuration folder "cfg", the result is
    // "cfg/computing/x86_64/Virtualbackground/best_model_H0605_224_398.xml". A null folder counts
    // as an empty one.
    path = std::string(dir != nullptr ? dir : "") + kModelFile;
    // The configuration's folders are joined with this system's separator.
    for (char &c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
}

bool BackgroundVirtualityNode::CheckInterval()
{
    uint64_t now = VlinkNowMs();
    // Zero marks a node that never started, which passes at once. If the last start was 20 ms ago,
    // that is under 50, so it sleeps 300 ms and passes at about 320. After five sleeps without
    // passing, the start is refused. The sleeps run on the calling thread, which in Start holds
    // m_nodeLock.
    for (int index = 0; m_lastStartMs != 0 && now != m_lastStartMs && now - m_lastStartMs < kStartIntervalMs;
         ++index) {
        if (index == kIntervalTries) {
            return false;
        }
        VLINK_TRACE(VLINK_TRACE_INF,
                    "The interval between two start command must be longer than 1.5s, duration:%lld, index:%d",
                    static_cast<long long>(now - m_lastStartMs), index);
        VlinkSleepMs(kIntervalWaitMs);
        now = VlinkNowMs();
    }
    m_lastStartMs = now;
    return true;
}

int BackgroundVirtualityNode::StartEngine()
{
    std::string path;
    GetModelAddr(path);
    int bits = 0;
    const int ret = SystemBits(bits);
    if (ret != 0) {
        VLINK_ERR("VyraDevmGetSystemInfo failed ret[%d]", ret);
        return 1;
    }
    // Only 32 selects the computing client; any other value goes to matting.
    if (bits == 32) {
        m_useComputing = true;
        if (LoadComputing() != 0) {
            return 1;
        }
        if (StartComputing(path) != 0) {
            VLINK_ERR("StartComputing failed[%d]", 1);
            return 1;
        }
        return 0;
    }
    m_useComputing = false;
    if (LoadMatting() != 0) {
        return 1;
    }
    if (StartMatting(path) != 0) {
        VLINK_ERR("StartMatting failed[%d]", 1);
        return 1;
    }
    return 0;
}

int BackgroundVirtualityNode::StopEngine()
{
    // Decided by what has actually started in this process. With neither engine started,
    // StopComputing finds no entry point and reports success, so this may be called after an
    // incomplete start.
    if (g_initMatting.load()) {
        const int ret = g_matting.stop();
        if (ret != 0) {
            VLINK_ERR("matting stop Error, ret[%d]", ret);
            return 1;
        }
        return 0;
    }
    if (StopComputing() != 0) {
        VLINK_ERR("StopComputing failed[%d]", 1);
        return 1;
    }
    return 0;
}

void BackgroundVirtualityNode::Register(int32_t handle)
{
    std::weak_ptr<BackgroundVirtualityNode> self;
    try {
        // Throws unless a shared_ptr owns the node, so it cannot work from the constructor. The
        // entry is then stored with an empty pointer, and callbacks for this handle are logged and
        // dropped.
        self = std::static_pointer_cast<BackgroundVirtualityNode>(shared_from_this());
    } catch (const std::bad_weak_ptr &) {
        VLINK_ERR("m_nodeId[%u] is not held by the registry", m_nodeId);
    }
    std::lock_guard<std::mutex> g(g_callbackLock);
    // Removes the entry under the old handle, so a node that changes its handle is not found under
    // two.
    if (m_registered >= 0 && m_registered != handle) {
        g_callbackMap.erase(m_registered);
    }
    g_callbackMap[handle] = self;
    m_registered = handle;
}

int BackgroundVirtualityNode::StartMatting(const std::string &path)
{
    if (!CheckInterval()) {
        VLINK_ERR("check interval error.");
        return 1;
    }
    VLINK_INFO("modelAddr[%s]", path.c_str());
    // The removal is an argument of the log call, so it would go away together with that line. Its
    // result does not matter: there may be no engine to remove on a first start.
    VLINK_INFO("delete matting ret:%d before creation", g_matting.remove());
    g_mattingMode = kModeNone;
    int ret = InitMatting(path);
    if (ret != 0) {
        VLINK_ERR("matting init Error ,ret[%d]", 1);
        return 1;
    }
    ret = g_matting.start();
    if (ret != 0) {
        VLINK_ERR("matting start Error ,ret[%d]", ret);
        return 1;
    }
    // Set only after the engine runs, because from here on Overlayer sends pictures to it. The
    // handle registered next is the node id, the same value ProcessForMatting puts into
    // detail.handle.
    g_initMatting = true;
    Register(static_cast<int32_t>(m_nodeId));
    return 0;
}

int BackgroundVirtualityNode::InitMatting(const std::string &path)
{
    VLINK_INFO("BackgroundVirtualityNode::InitMatting mattingMode=%d", g_mattingMode.load());
    if (g_mattingMode.load() == kModeNone) {
        const int probed = g_probedMode.load();
        // The probed mode goes first, then GPU, then CPU. After a probe that found CPU the order
        // is CPU, GPU, CPU; after one that found nothing it is GPU, CPU. The first mode that works
        // is recorded, and the probe's result is left as it was.
        if (probed != kModeNone) {
            VLINK_INFO("BackgroundVirtualityNode already init=%d", probed);
            if (TrytoInitMatting(probed, path) == 0) {
                g_mattingMode = probed;
                return 0;
            }
        }
        if (TrytoInitMatting(kModeGpu, path) == 0) {
            g_mattingMode = kModeGpu;
            return 0;
        }
        if (TrytoInitMatting(kModeCpu, path) == 0) {
            g_mattingMode = kModeCpu;
            return 0;
        }
        return 1;
    }
    const int ret = g_matting.init(path.c_str(), [](const InoutDetail *d) {
        if (d != nullptr) {
            MattingCallback(*d);
        }
    });
    if (ret != 0) {
        VLINK_ERR("matting init Error ret:%d", ret);
        if (g_matting.remove() != 0) {
            VLINK_ERR("matting delete Error, ret[%d]", ret);
        }
        g_mattingMode = kModeNone;
        return 1;
    }
    VLINK_INFO("matting init:%s ok", path.c_str());
    return 0;
}

int BackgroundVirtualityNode::TrytoInitMatting(int mode, const std::string &path)
{
    VLINK_INFO("mattingCreate mattingMode:%d", mode);
    int ret = g_matting.create(mode);
    if (ret != 0) {
        VLINK_ERR("mattingCreate Error ret:%d", ret);
        return 1;
    }
    VLINK_INFO("mattingInit start");
    // A lambda without captures converts to the plain function pointer the engine expects. It can
    // carry no node, so MattingCallback finds the node by the handle in the detail.
    ret = g_matting.init(path.c_str(), [](const InoutDetail *d) {
        if (d != nullptr) {
            MattingCallback(*d);
        }
    });
    if (ret == 0) {
        return 0;
    }
    VLINK_ERR("matting init Error ret:%d", ret);
    // An engine that was created but not initialised is removed again, so the next mode can be
    // tried from a clean state. After a failed create there is nothing to remove. On success the
    // caller records the mode, not this method.
    const int del = g_matting.remove();
    if (del != 0) {
        VLINK_ERR("matting delete Error, ret[%d]", del);
    }
    g_mattingMode = kModeNone;
    VLINK_ERR("mattingCreate Error ret:%d", ret);
    return 1;
}

void BackgroundVirtualityNode::SetTaskParams(VyraComputingTaskParams &params, const std::string &path)
{
    if (!CopyField(params.taskName, sizeof(params.taskName), "BackgroundVirtuality") ||
        !CopyField(params.pluginName, sizeof(params.pluginName), EngineFileName(kComputingPlugin)) ||
        !CopyField(params.modelPath, sizeof(params.modelPath), path)) {
        VLINK_ERR("strcpy error");
    }
    params.version = 1;
    params.layout[0] = 12;
    params.layout[1] = 2;
    params.layout[2] = 12;
    params.layout[3] = 2;
    // Width in the low 16 bits and height in the high 16: 1280 | (720 << 16) = 47187200, or
    // 0x02D00500.
    params.inputSize = kWorkWidth | (kWorkHeight << 16);
    params.useEngine = m_useComputing ? 1 : 0;
}

int BackgroundVirtualityNode::StartComputing(const std::string &path)
{
    // The task is created once per node and survives Stop, so later starts only start it again.
    // The frame rate given to the engine is therefore the one stored at the first start.
    if (!m_taskCreated) {
        int ret = m_computing.clientInit("vyra_video_master", 0);
        if (ret != 0) {
            VLINK_ERR("VyraComputingClientInit error ret :%d", ret);
            return 1;
        }
        VyraComputingTaskParams params{};
        SetTaskParams(params, path);
        BackgroundVirtualityParams p{};
        GetParam(p);
        ret = m_computing.createTask(params, 1, 1, p.frameRate, &m_taskId);
        if (ret != 0) {
            VLINK_ERR("VyraComputingCreateTask error ret :%d", ret);
            return 1;
        }
        m_taskCreated = true;
        // The engine answers with the task id as handle, which is known only after creation.
        // Registering before the task is started means its first callback already finds the node.
        Register(static_cast<int32_t>(m_taskId));
    }
    const int ret = m_computing.startTask(m_taskId);
    if (ret != 0) {
        VLINK_ERR("VyraComputingStartTask error ret :%d", ret);
        return 1;
    }
    return 0;
}

int BackgroundVirtualityNode::StopComputing()
{
    // Null until LoadComputing has filled the table, so a node that never loaded this engine has
    // nothing to stop.
    if (m_computing.stopTask == nullptr) {
        return 0;
    }
    const int ret = m_computing.stopTask(m_taskId);
    if (ret != 0) {
        VLINK_ERR("VyraComputingStopTask ret :%d", ret);
        return 1;
    }
    return 0;
}

int BackgroundVirtualityNode::Recreate()
{
    VLINK_INFO("matting recreate");
    if (g_matting.remove() != 0) {
        VLINK_ERR("matting delete Error");
        return 1;
    }
    // Runs on the overlay thread while the composer goes on waiting. Clearing the mode makes
    // InitMatting create a new engine instead of initialising the one just removed.
    g_mattingMode = kModeNone;
    VlinkSleepMs(kRecreatePauseMs);
    std::string path;
    GetModelAddr(path);
    (void)StartMatting(path);
    return 0;
}

int BackgroundVirtualityNode::ProcessForMatting(OsvGraphicBuffer *frame, OsvGraphicBuffer *copy)
{
    InoutDetail detail{};
    detail.handle = static_cast<int32_t>(m_nodeId);
    detail.maskWidth = static_cast<int32_t>(kWorkWidth);
    detail.maskHeight = static_cast<int32_t>(kWorkHeight);
    detail.mask = nullptr;
    detail.width = static_cast<int32_t>(kWorkWidth);
    detail.height = static_cast<int32_t>(kWorkHeight);
    // The engine reads the copy's own pixels, so the copy must stay alive until the answer comes.
    // Once process succeeds, the composer may have deleted it, and neither copy nor frame may be
    // used here.
    detail.rgb = copy->GetData();
    // In their queues first: the engine may answer before this call returns.
    m_sourceQueue.enqueue(frame);
    m_copyQueue.enqueue(copy);
    const int ret = g_matting.process(&detail);
    if (ret == 0) {
        g_processTimeoutNum = 0;
        return 0;
    }
    (void)m_copyQueue.takeBack(nullptr);
    (void)m_sourceQueue.takeBack(nullptr);
    VLINK_ERR("MattingProcess failed, ret[%d] processTimeoutNum[%d]", ret,
              static_cast<int>(g_processTimeoutNum.load()));
    if (ret == m_timeoutCode) {
        // Only repeated timeouts restart the engine; other errors neither count nor clear the
        // count. With a limit of 3, the fourth timeout in a row restarts it. The picture is
        // already out of the queues by then, so the restart leaves no frame without a mask.
        if (g_processTimeoutNum.fetch_add(1) + 1 > m_timeoutLimit) {
            VLINK_ERR("Restart BackgroundVirtuality process.");
            (void)Recreate();
            g_processTimeoutNum = 0;
        }
    }
    return 1;
}

int BackgroundVirtualityNode::ProcessForComputing(OsvGraphicBuffer *frame, OsvGraphicBuffer *copy)
{
    VyraComputingBufferParams descriptor{};
    int ret = m_computing.getBuffer(m_taskId, &descriptor);
    if (ret != 0) {
        VLINK_ERR("VyraComputingGetBuffer error ret :%d", ret);
        return 1;
    }
    // The buffer came from the engine and has to go back on each failure after getBuffer, or the
    // engine would run short of them.
    if (descriptor.buffer == nullptr || descriptor.capacity < kCopyBytes) {
        VLINK_ERR("VyraComputingGetBuffer error ret :%d", 1);
        (void)m_computing.returnBuffer(m_taskId, descriptor);
        return 1;
    }
    std::memcpy(descriptor.buffer, copy->GetData(), kCopyBytes);
    descriptor.size = kCopyBytes;
    descriptor.flag = 1;
    // Queued before inference for the same reason as in ProcessForMatting, and withdrawn on
    // failure because the callers then release frame and copy themselves. Leaving them queued
    // would free both twice.
    m_sourceQueue.enqueue(frame);
    m_copyQueue.enqueue(copy);
    ret = m_computing.inference(descriptor, 0, &BackgroundVirtualityNode::ComputingCallback, 1, m_taskId);
    if (ret != 0) {
        VLINK_ERR("VyraComputingInference error ret :%d", ret);
        (void)m_copyQueue.takeBack(nullptr);
        (void)m_sourceQueue.takeBack(nullptr);
        (void)m_computing.returnBuffer(m_taskId, descriptor);
        return 1;
    }
    return 0;
}

float *BackgroundVirtualityNode::TakeMaskBlock()
{
    float *block = nullptr;
    // Runs on the engine's callback thread and may hold it for up to 50 ms while the composer
    // returns a block.
    if (m_maskPool.dequeue(&block, kQueueWaitMs)) {
        return block;
    }
    // An extra block joins the pool later; past the cap the mask is dropped.
    uint32_t count = m_maskBlocks.load();
    // Reserves a slot below the cap before allocating. A failed exchange reloads count, so the
    // loop ends either with the slot taken and count still below the cap, or with the cap reached.
    // Two callbacks at once can therefore not exceed it.
    while (count < kMaskBlocksMax && !m_maskBlocks.compare_exchange_weak(count, count + 1)) {
    }
    if (count >= kMaskBlocksMax) {
        return nullptr;
    }
    block = new (std::nothrow) float[kMaskBytes / sizeof(float)];
    if (block == nullptr) {
        // Gives the reserved slot back, so that a failed allocation does not lower the cap for
        // good.
        m_maskBlocks.fetch_sub(1);
    }
    return block;
}

void BackgroundVirtualityNode::DropFailedMask()
{
    // An empty mask in its place: the composer drops the frame and copy of that picture, so the
    // three queues stay paired whatever else is waiting in them.
    m_maskQueue.enqueue(nullptr);
}

void BackgroundVirtualityNode::MattingCallback(const InoutDetail &detail)
{
    std::shared_ptr<BackgroundVirtualityNode> node;
    {
        std::lock_guard<std::mutex> g(g_callbackLock);
        auto it = g_callbackMap.find(detail.handle);
        if (it != g_callbackMap.end()) {
            // Locking the weak pointer keeps the node alive through the callback. The map's lock
            // is released before the node does its work, so a wait for a mask block does not stop
            // other nodes from registering or being found.
            node = it->second.lock();
        }
    }
    if (!node) {
        VLINK_ERR("callbackMap not find handle:%d", detail.handle);
        return;
    }
    node->ProcessMattingCallback(detail);
}

void BackgroundVirtualityNode::ProcessMattingCallback(const InoutDetail &detail)
{
    // The fixed-size copy below reads a whole mask of the work size, so any other size is refused
    // before it. An empty entry still goes into the queue to keep the pairing.
    if (detail.mask == nullptr || detail.maskWidth != static_cast<int32_t>(kWorkWidth) ||
        detail.maskHeight != static_cast<int32_t>(kWorkHeight)) {
        VLINK_ERR("memcpy_s failed buffParams.size:%d", detail.maskWidth * detail.maskHeight * 4);
        DropFailedMask();
        return;
    }
    float *block = TakeMaskBlock();
    if (block == nullptr) {
        VLINK_ERR("m_nodeId[%u] no mask block free: mask dropped", m_nodeId);
        DropFailedMask();
        return;
    }
    // Copied into a block of the node's own, because the composer uses the mask on another thread
    // after this callback has returned.
    std::memcpy(block, detail.mask, kMaskBytes);
    m_maskQueue.enqueue(block);
}

void BackgroundVirtualityNode::ComputingCallback(unsigned status, int handle, VyraComputingBufferParams result)
{
    std::shared_ptr<BackgroundVirtualityNode> node;
    {
        std::lock_guard<std::mutex> g(g_callbackLock);
        auto it = g_callbackMap.find(handle);
        if (it != g_callbackMap.end()) {
            node = it->second.lock();
        }
    }
    if (!node) {
        VLINK_ERR("callbackMap not find handle:%d", handle);
        return;
    }
    node->ProcessComputingCallback(status, result);
}

void BackgroundVirtualityNode::ProcessComputingCallback(unsigned status, VyraComputingBufferParams result)
{
    if (status != 0) {
        VLINK_ERR("ComputingCallback failed");
        DropFailedMask();
        return;
    }
    float *block = TakeMaskBlock();
    if (block == nullptr) {
        VLINK_ERR("m_nodeId[%u] no mask block free: mask dropped", m_nodeId);
        DropFailedMask();
        return;
    }
    if (result.buffer == nullptr || result.size < kMaskBytes) {
        VLINK_ERR("memcpy_s failed buffParams.size:%d", static_cast<int>(result.size));
        // The block was taken before the buffer was checked, so it has to go back to the pool
        // here.
        m_maskPool.enqueue(block);
        DropFailedMask();
        return;
    }
    std::memcpy(block, result.buffer, kMaskBytes);
    m_maskQueue.enqueue(block);
}

// ---- Pre-initialisation -------------------------------------------------------------------------

namespace {

void InitResThread(const std::function<void()> &ready)
{
    (void)OsPthreadSetName("VlinkBgProbe");
    try {
        VlinkSleepMs(10);
        int bits = 0;
        const int ret = SystemBits(bits);
        if (ret != 0) {
            VLINK_ERR("VyraDevmGetSystemInfo failed ret[%d]", ret);
        } else if (bits == 64) {
            if (BackgroundVirtualityNode::LoadMatting() == 0) {
                std::string path;
                BackgroundVirtualityNode::GetModelAddr(path);
                VLINK_INFO("InitModeResource TrytoInitMatting st");
                VLINK_INFO("delete matting ret:%d before creation", g_matting.remove());
                if (BackgroundVirtualityNode::TrytoInitMatting(BackgroundVirtualityNode::kModeGpu, path) == 0) {
                    g_probedMode = BackgroundVirtualityNode::kModeGpu;
                    VLINK_INFO("matting init gpu ok");
                } else {
                    const int cpu = BackgroundVirtualityNode::TrytoInitMatting(BackgroundVirtualityNode::kModeCpu, path);
                    VLINK_INFO("matting init cpu ret:%d", cpu);
                    g_probedMode = cpu == 0 ? BackgroundVirtualityNode::kModeCpu : BackgroundVirtualityNode::kModeNone;
                }
                VLINK_INFO("matting delete st");
                // The probe's engine is removed again whichever mode worked. Only g_probedMode is
                // kept, and the mode returns to none so that a node's start creates its own
                // engine.
                const int del = g_matting.remove();
                if (del != 0) {
                    VLINK_ERR("matting delete ret:%d", del);
                }
                g_mattingMode = BackgroundVirtualityNode::kModeNone;
            }
        }
    } catch (const std::exception &e) {
        VLINK_ERR("bgThread exception:%s", e.what());
    }
    // The engine waits for this call to know that probing ended, whatever it found; a node's
    // own start probes again.
    VLINK_INFO("BackgroundVirtualityNode bgRersourceReadyCb st");
    if (ready) {
        // Called on the probe thread and outside the try block, so an exception leaving it would
        // end the process.
        ready();
    }
    VLINK_INFO("BackgroundVirtualityNode bgRersourceReadyCb end");
}

// The probes InitModeResource started. The caller never waits for one, but the library's end
// (its unload, the program's exit) does: a probe still at work then would go on using the engine
// library and the state that end destroys, and the process would end with a thread at work.
// Made on the first probe, so it ends before the library's other objects.
class ProbeThreads {
public:
    ProbeThreads() = default;
    ProbeThreads(const ProbeThreads &) = delete;
    ProbeThreads &operator=(const ProbeThreads &) = delete;
    ~ProbeThreads()
    {
        std::vector<Probe> probes;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Moved out under the lock and joined without it, so a probe whose callback calls
            // InitModeResource is not blocked on m_lock while this destructor waits for it.
            probes.swap(m_probes);
        }
        if (getpid() != m_owner) {
            // A forked child's copy: the threads are the parent's, not the child's to wait for.
            new std::vector<Probe>(std::move(probes));
            return;
        }
        for (Probe &probe : probes) {
            // A thread cannot join itself, and destroying a std::thread that is still joinable
            // terminates the process, so detaching is the only way left here.
            if (probe.thread.get_id() == std::this_thread::get_id()) {
                probe.thread.detach();  // the probe's own callback ended the program
            } else {
                probe.thread.join();
            }
        }
    }

    // Throws std::system_error when no thread can be had.
    void Start(std::function<void()> ready)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_probes.begin(); it != m_probes.end();) {
            // Probes that have ended are joined before a new one is added, so the list does not
            // grow with each call. The flag is set as the thread's last step, so this join hardly
            // waits; a probe still running is left alone.
            if (it->done->load()) {
                it->thread.join();
                it = m_probes.erase(it);
            } else {
                ++it;
            }
        }
        m_probes.reserve(m_probes.size() + 1);  // the thread, once made, must find its place
        // Shared between the thread and its list entry, so the flag stays valid while the vector
        // moves its entries or erases them.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([ready = std::move(ready), done]() {
            InitResThread(ready);
            done->store(true);
        });
        m_probes.push_back(Probe{std::move(thread), std::move(done)});
    }

private:
    struct Probe {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // The process that made the object. After a fork the child's getpid differs from it, which is
    // how the destructor recognises a copy without threads behind it.
    const pid_t m_owner = getpid();
    std::mutex m_lock;
    std::vector<Probe> m_probes;
};

ProbeThreads &Probes()
{
    static ProbeThreads probes;
    return probes;
}

} // namespace

void BackgroundVirtualityNode::InitModeResource(std::function<void()> onReady)
{
    VLINK_INFO("BackgroundVirtualityNode::InitModeResource st");
    try {
        // Returns as soon as the probe thread exists; onReady is called later on that thread, not
        // on the caller's.
        Probes().Start(std::move(onReady));
    } catch (const std::system_error &) {
        VLINK_ERR("background model loader cannot be started");
    }
    VLINK_INFO("BackgroundVirtualityNode::InitModeResource end");
}
