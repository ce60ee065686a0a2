// Default parameter blocks of the hardware encoder and its pre-processing.
#include <cstring>

#include "adapt_internal.h"

// Builds ready-made mfx parameter blocks for encoding and for video pre-processing. The block
// constructors fill in the fixed defaults and chain the extension buffers; the factory's getters
// then set the memory pattern and return a fresh block on each call. A pair of controller
// functions, kept in the factory under a mutex, lets encoder blocks carry a bit-rate controller.
// The pair must be registered before a block is requested, since blocks already handed out are not
// changed.
VidParamsProviderFactory g_paramsProviderFactory;

namespace {

// Clears the buffer, then fills in the id and size by which mfx recognises an extension buffer.
// The clearing has to come first, and any field must be set after this call or it is lost.
template <typename T>
void Header(T &buffer, mfxU32 id)
{
    std::memset(&buffer, 0, sizeof(buffer));
    buffer.Header.BufferId = id;
    buffer.Header.BufferSz = sizeof(T);
}

// Any type other than system memory is treated as video memory, here and in OutputPattern.
mfxU16 InputPattern(TagMemType memType)
{
    return memType == MEM_TYPE_SYSTEM ? MFX_IOPATTERN_IN_SYSTEM_MEMORY : MFX_IOPATTERN_IN_VIDEO_MEMORY;
}

mfxU16 OutputPattern(TagMemType memType)
{
    return memType == MEM_TYPE_SYSTEM ? MFX_IOPATTERN_OUT_SYSTEM_MEMORY : MFX_IOPATTERN_OUT_VIDEO_MEMORY;
}

// Picture size and frame rate are not set here; they stay zero in a new block.
void NV12Progressive(mfxFrameInfo &fi)
{
    fi.FourCC = MFX_FOURCC_NV12;
    fi.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    fi.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
}

} // namespace

// The block points into itself: param to extList, and extList to the coding option members. A
// memberwise copy would still point at the source block, so share the block instead of copying it.
VidEncParamsBlock::VidEncParamsBlock()
    : param{}, codingOption{}, codingOption2{}, codingOption3{}, extBrc{}, extList{}, controller(nullptr),
      destroyController(nullptr)
{
    param.AsyncDepth = 1;
    param.mfx.CodecId = MFX_CODEC_AVC;
    param.mfx.CodecProfile = MFX_PROFILE_AVC_HIGH;
    param.mfx.TargetUsage = 4;
    // A distance of 1 means no B-frames, so the encoder need not hold frames back for reordering.
    param.mfx.GopRefDist = 1;
    param.mfx.NumRefFrame = 1;
    param.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
    NV12Progressive(param.mfx.FrameInfo);
    Header(codingOption, MFX_EXTBUFF_CODING_OPTION);
    codingOption.RateDistortionOpt = MFX_CODINGOPTION_ON;
    codingOption.NalHrdConformance = MFX_CODINGOPTION_OFF;
    codingOption.VuiNalHrdParameters = MFX_CODINGOPTION_OFF;
    codingOption.AUDelimiter = MFX_CODINGOPTION_OFF;
    codingOption.PicTimingSEI = MFX_CODINGOPTION_OFF;
    Header(codingOption2, MFX_EXTBUFF_CODING_OPTION2);
    codingOption2.RepeatPPS = MFX_CODINGOPTION_OFF;
    Header(codingOption3, MFX_EXTBUFF_CODING_OPTION3);
    extList[0] = &codingOption.Header;
    extList[1] = &codingOption2.Header;
    extList[2] = &codingOption3.Header;
    param.ExtParam = extList;
    // Counts the used entries of extList and doubles as the index of the next free one.
    param.NumExtParam = 3;
}

VidEncParamsBlock::~VidEncParamsBlock()
{
    // destroyController is set only once a controller was made, so a block without one skips this.
    if (controller != nullptr && destroyController != nullptr) {
        destroyController(controller);
    }
}

VidVppParamsBlock::VidVppParamsBlock() : param{}, doNotUse{}, doNotUseList{}, extList{}
{
    param.AsyncDepth = 1;
    NV12Progressive(param.vpp.In);
    NV12Progressive(param.vpp.Out);
    Header(doNotUse, MFX_EXTBUFF_VPP_DONOTUSE);
    doNotUseList[0] = MFX_EXTBUFF_VPP_DENOISE;
    doNotUseList[1] = MFX_EXTBUFF_VPP_SCENE_ANALYSIS;
    doNotUseList[2] = MFX_EXTBUFF_VPP_DETAIL;
    doNotUseList[3] = MFX_EXTBUFF_VPP_PROCAMP;
    // Must equal the number of filters listed above, since mfx reads that many entries from
    // AlgList.
    doNotUse.NumAlg = 4;
    doNotUse.AlgList = doNotUseList;
    extList[0] = &doNotUse.Header;
    param.ExtParam = extList;
    param.NumExtParam = 1;
}

void VidParamsProviderFactory::AsyncInitDefaultParams()
{
    // fetch_add returns the count before the addition, so the first request logs 1.
    uint32_t n = m_initRequests.fetch_add(1) + 1;
    ADAPT_INFO("AsyncInitDefaultParams requested (%u): blocks are made on demand", n);
}

uint32_t VidParamsProviderFactory::InitRequests() const
{
    return m_initRequests.load();
}

void VidParamsProviderFactory::SetBrcControllerFactory(VidBrcControllerCreateFn create,
                                                       VidBrcControllerDestroyFn destroy)
{
    // Both pointers change under one lock, so a block cannot get its controller from one pair and
    // its destroy function from another.
    std::lock_guard<std::mutex> lock(m_factoryMutex);
    m_createController = create;
    m_destroyController = destroy;
}

std::shared_ptr<VidEncParamsBlock> VidParamsProviderFactory::GetDefaultEncParams(TagMemType memType)
{
    std::shared_ptr<VidEncParamsBlock> block = std::make_shared<VidEncParamsBlock>();
    block->param.IOPattern = InputPattern(memType);
    // Held while the create function runs, so that function must not call back into this method or
    // SetBrcControllerFactory: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_factoryMutex);
    if (m_createController != nullptr && m_destroyController != nullptr) {
        block->controller = m_createController(&block->extBrc);
        if (block->controller != nullptr) {
            block->destroyController = m_destroyController;
            // The count goes from 3 to 4 and the new header lands at index 3. If creation returned
            // null, extBrc stays out of the list.
            block->extList[block->param.NumExtParam++] = &block->extBrc.Header;
        } else {
            ADAPT_WARN("bit-rate controller not made: default block without one");
        }
    }
    return block;
}

std::shared_ptr<VidVppParamsBlock> VidParamsProviderFactory::GetDefaultVppParams(TagMemType memType)
{
    std::shared_ptr<VidVppParamsBlock> block = std::make_shared<VidVppParamsBlock>();
    // Pre-processing has both an input and an output side, so both flags are combined. The cast
    // undoes the promotion to int.
    block->param.IOPattern = static_cast<mfxU16>(InputPattern(memType) | OutputPattern(memType));
    return block;
}
