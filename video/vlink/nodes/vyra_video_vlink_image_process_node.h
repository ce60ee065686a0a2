// The node between a source and the sinks that want its frames in another format or size: every
// frame is converted once per target format and scaled once per target size, and each sink gets a
// frame that meets its requirement (sinks that need nothing get the source frame itself).
//
// What exists is kept in a processing tree: one origin task (the sinks without processing and the
// format tasks), one format task per target format, one size task per target (width, height,
// format). Tasks keep small pools of output buffers that are reused frame after frame.
#ifndef VLINK_IMAGE_PROCESS_NODE_H
#define VLINK_IMAGE_PROCESS_NODE_H

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "vlink_buffer_reclaimer.h"
#include "vyra_video_vlink_node.h"

struct ImageProcessTask {
    std::list<OsvGraphicBuffer *> bufferPool;
    std::list<VideoVlinkNode::NodePtr> nodeList;
};

struct ImageProcessSizeTask : ImageProcessTask {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0; // VyraVideoVlinkFormat
    // The last picture made and the input it was made from: a repeat of that input (the capture
    // says the screen did not change) goes out in it again, made once.
    const OsvGraphicBuffer *lastInput = nullptr;
    OsvGraphicBuffer *lastOutput = nullptr;
};

// Its width and height record the source size (0 until the first frame); its format is that of
// its pool buffers (I420).
struct ImageProcessFormatTask : ImageProcessSizeTask {
    uint32_t targetFormat = 0;
    std::list<std::shared_ptr<ImageProcessSizeTask>> sizeTasks;
};

struct ImageProcessOriginTask : ImageProcessTask {
    std::map<uint32_t, std::shared_ptr<ImageProcessFormatTask>> formatTasks;
};

struct ImageProcessTree {
    std::recursive_mutex treeMutex;
    std::shared_ptr<ImageProcessOriginTask> root;
    std::list<std::shared_ptr<ImageProcessSizeTask>> sizeTasks;
};

class ImageProcessNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x494D4750u; // "IMGP"
    static constexpr size_t kMaxPoolBuffers = 10;

    explicit ImageProcessNode(uint32_t nodeId);
    ~ImageProcessNode() override;

    int StartProcess() override;
    int StopProcess() override;
    int ConnectFromNode(NodePtr prev) override;
    int ConnectToNode(NodePtr next) override;
    int DisconnectFromNode(NodePtr other, bool isNext) override;
    int HandleBuffer(OsvGraphicBuffer *buffer) override;
    /* The capture's marks of a picture (shows a screen, repeats the one before) onto a picture
     * made from it. */
    static void KeepCaptureMarks(const OsvGraphicBuffer &from, OsvGraphicBuffer &to);

    int InsertImageProcess(const NodePtr &node);
    int RemoveImageProcess(const NodePtr &node, bool force);
    int ResetImageProcess(const NodePtr &node);

    // For the tests: the tree's shape under its lock.
    struct SizeView {
        uint32_t width;
        uint32_t height;
        uint32_t format;
        std::vector<uint32_t> sinks;
        size_t buffers;
    };
    struct FormatView {
        uint32_t targetFormat;
        uint32_t sourceWidth;
        uint32_t sourceHeight;
        std::vector<SizeView> sizes;
    };
    struct TreeView {
        bool hasRoot = false;
        std::vector<uint32_t> originSinks;
        std::vector<FormatView> formats;
        std::vector<SizeView> flatSizes;
    };
    TreeView View();
    size_t RetiredCount();
    // Repeated pictures sent in the picture made for the one before, without converting or
    // scaling them again.
    uint32_t RepeatsNotMadeAgain() const { return m_repeatsNotMadeAgain.load(); }
    const std::shared_ptr<VlinkBufferReclaimer> &Reclaimer() const { return m_reclaimer; }

private:
    // Each pool buffer taken for a frame is put in taken: the node holds a reference to it while
    // the frame is handled.
    int TransformFormat(const std::shared_ptr<ImageProcessFormatTask> &task, OsvGraphicBuffer *input,
                        OsvGraphicBuffer *&output, std::vector<OsvGraphicBuffer *> &taken);
    int TransformSize(const std::shared_ptr<ImageProcessSizeTask> &task, OsvGraphicBuffer *input,
                      OsvGraphicBuffer *&output, std::vector<OsvGraphicBuffer *> &taken);
    int GetOneBuffer(ImageProcessSizeTask &task, const OsvGraphicBuffer &input, OsvGraphicBuffer *&output,
                     std::vector<OsvGraphicBuffer *> &taken);
    // A repeat of the input the task made its last picture from, while that picture is free:
    // out in it again (taken as GetOneBuffer takes one). False: the picture is to be made.
    bool ReuseForRepeat(ImageProcessSizeTask &task, const OsvGraphicBuffer &input, OsvGraphicBuffer *&output,
                        std::vector<OsvGraphicBuffer *> &taken);
    // Takes a pool buffer and makes the task's picture into it with make(input, buffer); the
    // pair is kept for the repeats that follow.
    template <typename MakeT>
    int MakeInto(ImageProcessSizeTask &task, OsvGraphicBuffer *input, OsvGraphicBuffer *&output,
                 std::vector<OsvGraphicBuffer *> &taken, MakeT make);
    void DealBuffer(OsvGraphicBuffer *buffer, bool force);
    int ARGBToI420ByOs(OsvGraphicBuffer *src, OsvGraphicBuffer *dst);
    void SweepRetired();

    ImageProcessTree m_tree;
    std::list<OsvGraphicBuffer *> m_retiredBuffers; // under the tree lock
    std::shared_ptr<VlinkBufferReclaimer> m_reclaimer;
    std::atomic<uint32_t> m_repeatsNotMadeAgain{0};
};

#endif
