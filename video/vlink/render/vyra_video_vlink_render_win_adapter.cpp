/*
 * Puts one renderer interface in front of several and forwards each call to the one in the current
 * slot. InitLocked fills the slots and is shared by Init and by the switch inside RenderFrame. The
 * slot index only moves forward, so a renderer that was given up is not returned to. The latest
 * parameters are kept here, because a renderer brought in later has to start from them.
 */
#include "vyra_video_vlink_render_win_adapter.h"

#include <atomic>

#include "render_common.h"
#include "vlink_log.h"
#include "vyra_video_vlink_render_win_device.h"
#include "vyra_video_vlink_render_win_gdi.h"

namespace {

std::unique_ptr<IDevRenderStreamProxy> MakeD3d11()
{
    return std::unique_ptr<IDevRenderStreamProxy>(new (std::nothrow) DevRenderWinD3d11);
}
std::unique_ptr<IDevRenderStreamProxy> MakeD3d9()
{
    return std::unique_ptr<IDevRenderStreamProxy>(new (std::nothrow) DevRenderWinD3D9);
}
std::unique_ptr<IDevRenderStreamProxy> MakeGdi()
{
    return std::unique_ptr<IDevRenderStreamProxy>(new (std::nothrow) DevRenderWinGdi);
}

// The order of the entries must follow the fields of Factory, which are filled by position.
const DevRenderWinAdapter::Factory kRealFactory = {&MakeD3d11, &MakeD3d9, &MakeGdi};
std::atomic<const DevRenderWinAdapter::Factory *> g_factory{&kRealFactory};

// A first choice whose device rasterizes on the processor.
bool OnProcessor(IDevRenderStreamProxy *r)
{
    // The cast yields null for a renderer of another type, such as one from a replaced factory;
    // that one counts as not drawing on the processor and is kept.
    const auto *gl = dynamic_cast<const DevRenderWinD3d11 *>(r);
    return gl != nullptr && gl->DrawsOnProcessor();
}

// The one system where the first choice is skipped; it never runs this build.
bool IsWindows7()
{
    return false;
}

} // namespace

// Only the pointer is stored, so the given table must stay alive for as long as an adapter may
// initialise from it.
void DevRenderWinAdapter::SeamSetFactory(const Factory *factory)
{
    g_factory.store(factory != nullptr ? factory : &kRealFactory);
}

DevRenderWinAdapter::~DevRenderWinAdapter()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_renderAdapter.clear();
}

// Null before the first Init, when the slot list is empty, and when the current slot holds no
// renderer; the callers turn that into kRenderFail.
IDevRenderStreamProxy *DevRenderWinAdapter::Current() const
{
    return m_renderAdapterIndex < m_renderAdapter.size() ? m_renderAdapter[m_renderAdapterIndex].get() : nullptr;
}

int DevRenderWinAdapter::Init(tagOS_S_SOFT_VO_CHN_PARAM *param)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return InitLocked(param);
}

// Expects m_mutex to be held. Slots are used from the current index on: an automatic start that
// fails twice ends with GDI in slot 2, while a start that asks for D3D9 has it in slot 0 and falls
// back to slot 1. Where the first two choices move on after a failure, the result of the last one
// is returned as it is.
int DevRenderWinAdapter::InitLocked(tagOS_S_SOFT_VO_CHN_PARAM *param)
{
    if (param == nullptr) {
        return kRenderFail;
    }
    // Kept as a copy because the renderers are initialised from m_param and RenderFrame builds the
    // fallback's parameters from it.
    m_param = *param;
    // Keeps what the slots already hold, so a call from the switch in RenderFrame does not disturb
    // them.
    m_renderAdapter.resize(kSlots);
    m_renderMode = m_param.renderMode;
    m_hwnd = m_param.window;
    if (m_renderAdapterIndex >= kSlots) {
        return kRenderFail;
    }
    // Read once, so one initialisation takes all its renderers from the same table.
    const Factory &factory = *g_factory.load();
    if (m_renderMode == JBXV_RENDER_AUTO && !IsWindows7()) {
        m_renderAdapter[m_renderAdapterIndex] = factory.d3d11();
        IDevRenderStreamProxy *r = m_renderAdapter[m_renderAdapterIndex].get();
        const bool made = r != nullptr && r->Init(&m_param) == 0;
        if (made && !OnProcessor(r)) {
            VLINK_TRACE(VLINK_TRACE_INF, "D3d11 Init Sucess");
            return kRenderOk;
        }
        if (made) {
            // A software GL would cost the whole window's rasterizing per picture, on this
            // thread and the rasterizer's, before the same copy to the window that the next
            // renderers make: it goes now, with its context and threads.
            m_renderAdapter[m_renderAdapterIndex].reset();
            VLINK_INFO("D3d11 draws on the processor: Change Mode ");
        } else {
            VLINK_ERR_TRACE("D3d11 Init Failed: Change Mode ");
        }
        ++m_renderAdapterIndex;
        m_renderMode = JBXV_RENDER_D3D9;
    }
    // Still automatic only if the first choice was skipped; the second choice then takes the
    // current slot.
    if (m_renderMode == JBXV_RENDER_AUTO) {
        m_renderMode = JBXV_RENDER_D3D9;
    }
    if (m_renderMode == JBXV_RENDER_D3D9 && m_renderAdapterIndex < kSlots) {
        m_renderAdapter[m_renderAdapterIndex] = factory.d3d9();
        IDevRenderStreamProxy *r = m_renderAdapter[m_renderAdapterIndex].get();
        if (r != nullptr && r->Init(&m_param) == 0) {
            VLINK_TRACE(VLINK_TRACE_INF, "D3d9 Init Sucess");
            return kRenderOk;
        }
        ++m_renderAdapterIndex;
        m_renderMode = JBXV_RENDER_GDI;
        VLINK_ERR_TRACE("D3d9 Init Failed: Change Mode ");
    }
    // Any mode not handled above also ends here, with the processor renderer.
    m_renderMode = JBXV_RENDER_GDI;
    if (m_renderAdapterIndex >= kSlots) {
        return kRenderFail;
    }
    m_renderAdapter[m_renderAdapterIndex] = factory.gdi();
    IDevRenderStreamProxy *r = m_renderAdapter[m_renderAdapterIndex].get();
    return r != nullptr ? r->Init(&m_param) : kRenderFail;
}

int DevRenderWinAdapter::RenderStop()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    IDevRenderStreamProxy *r = Current();
    return r != nullptr ? r->RenderStop() : kRenderFail;
}

int DevRenderWinAdapter::RenderSetParams(JbxvRenderParams &params)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Stored even when there is no renderer to receive them, and passed on to the renderer that a
    // later switch starts.
    m_param.params = params;
    IDevRenderStreamProxy *r = Current();
    return r != nullptr ? r->RenderSetParams(params) : kRenderFail;
}

int DevRenderWinAdapter::RenderFrame(OsvGraphicBuffer *frame)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    IDevRenderStreamProxy *r = Current();
    if (r == nullptr) {
        VLINK_ERR_TRACE("m_renderAdapter m_renderAdapterIndex %u is nullptr",
                        static_cast<unsigned>(m_renderAdapterIndex));
        return kRenderFail;
    }
    r->SetFrameMarks(m_frameMarks);
    const int rc = r->RenderFrame(frame);
    // Counts status errors in a row: any other result clears the count, except kRenderWindowGone,
    // which leaves it as it is. With kSwitchAfter at 31, thirty errors and one good frame start
    // again from zero.
    if (rc == kRenderStatusError) {
        ++m_statusErrorCnt;
        VLINK_ERR("m_statusErrorCnt = %u", m_statusErrorCnt);
    } else if (rc != kRenderWindowGone) {
        m_statusErrorCnt = 0;
    }
    if (m_statusErrorCnt >= kSwitchAfter) {
        if (m_renderMode == JBXV_RENDER_D3D9) {
            m_statusErrorCnt = 0;
            // The failing renderer is never drawn with again: it goes now, on this thread.
            m_renderAdapter[m_renderAdapterIndex].reset();
            ++m_renderAdapterIndex;
            // A local copy, since InitLocked assigns its argument to m_param. The GDI mode makes
            // it pass over both device renderers and fill the slot just moved to.
            tagOS_S_SOFT_VO_CHN_PARAM gdi = m_param;
            gdi.renderMode = JBXV_RENDER_GDI;
            (void)InitLocked(&gdi);
            VLINK_ERR_TRACE("Render ERR Change To GDI MODE");
        } else {
            VLINK_ERR_TRACE("m_hwnd:%p is invalid", WndPtr(m_hwnd));
        }
    }
    // The result still belongs to the renderer that drew this frame; a renderer switched in above
    // gets its first picture with the next call.
    return rc;
}
