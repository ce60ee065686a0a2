// Shared oneVPL sessions of the hardware encoder, through the dispatcher's table.
#include "intel_msdk_session.h"

#include <map>
#include <mutex>
#include <utility>

#include "adapt_internal.h"
#include "vyra_video_vpl.h"

namespace {

// Encoders with the same memory kind and channel share one session, which the factory's map keeps
// open until CloseInstance. GetInstance looks the pair up and calls Open on a miss. A session ends
// when its last shared_ptr goes, so CloseInstance only gives up the map's share. Where both locks
// are needed, g_factoryMutex is taken first and the oneVPL session mutex inside it.
std::mutex g_factoryMutex;
std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<IntelMsdkSession>> g_sessions;

} // namespace

IntelMsdkSession::IntelMsdkSession(TagMemType memType, uint32_t channel, void *loader, mfxSession session)
    : m_memType(memType), m_channel(channel), m_loader(loader), m_session(session),
      m_allocator(std::make_shared<FrameAllocator>(memType))
{
}

IntelMsdkSession::~IntelMsdkSession()
{
    const VyraVplTable *vpl = VyraVplGetTable();
    if (vpl == nullptr) {
        return;
    }
    // Not recursive: whoever drops the last reference must not hold this mutex, or the thread
    // would block on itself.
    std::lock_guard<std::mutex> lock(AdaptVplSessionMutex());
    // The session goes before the loader it came from. m_allocator is a member and is released
    // after this body, so it is still there while the session closes.
    if (m_session != nullptr) {
        (void)vpl->Close(m_session);
    }
    if (m_loader != nullptr) {
        vpl->Unload(static_cast<mfxLoader>(m_loader));
    }
    ADAPT_INFO("oneVPL session of memory kind %u channel %u closed", static_cast<unsigned>(m_memType), m_channel);
}

// Waits without the session mutex, so a wait of up to waitMs does not hold up the opening or
// closing of other sessions.
mfxStatus IntelMsdkSession::SyncOperation(mfxSyncPoint syncPoint, mfxU32 waitMs) const
{
    const VyraVplTable *vpl = VyraVplGetTable();
    if (vpl == nullptr || vpl->SyncOperation == nullptr) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    return vpl->SyncOperation(m_session, syncPoint, waitMs);
}

std::shared_ptr<IntelMsdkSession> IntelMsdkSession::Open(TagMemType memType, uint32_t channel)
{
    const VyraVplTable *vpl = VyraVplGetTable();
    if (vpl == nullptr) {
        ADAPT_WARN("no oneVPL dispatcher: no session");
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(AdaptVplSessionMutex());
    mfxLoader loader = vpl->Load();
    if (loader == nullptr) {
        ADAPT_WARN("MFXLoad failed");
        return nullptr;
    }
    mfxSession session = nullptr;
    // Preset to an error so that refused filters take the same cleanup path as a failed
    // CreateSession.
    mfxStatus st = MFX_ERR_NOT_FOUND;
    if (AdaptVplFilterHardwareAvc(*vpl, loader)) {
        st = vpl->CreateSession(loader, 0, &session);
    }
    if (st != MFX_ERR_NONE || session == nullptr) {
        ADAPT_ERR("MFXCreateSession for memory kind %u channel %u failed [%d]", static_cast<unsigned>(memType),
                  channel, static_cast<int>(st));
        if (session != nullptr) {
            (void)vpl->Close(session);
        }
        vpl->Unload(loader);
        return nullptr;
    }
    // Video-memory frames come from the session's allocator; system-memory frames are plain
    // buffers that the runtime reads in place, without an allocator of the session.
    std::shared_ptr<IntelMsdkSession> opened(new IntelMsdkSession(memType, channel, loader, session));
    lock.unlock(); // a refused allocator below ends the session, which takes the lock again
    if (memType != MEM_TYPE_SYSTEM) {
        st = vpl->SetFrameAllocator != nullptr ? vpl->SetFrameAllocator(session, opened->m_allocator->GetNative())
                                               : MFX_ERR_NOT_INITIALIZED;
        if (st != MFX_ERR_NONE) {
            ADAPT_ERR("frame allocator of memory kind %u refused [%d]", static_cast<unsigned>(memType),
                      static_cast<int>(st));
            // Leaving drops the only reference to opened, and its destructor closes the session
            // and unloads the loader.
            return nullptr;
        }
    }
    ADAPT_INFO("oneVPL session of memory kind %u channel %u opened", static_cast<unsigned>(memType), channel);
    return opened;
}

std::shared_ptr<IntelMsdkSession> IntelMsdkSessionFactory::GetInstance(TagMemType memType, uint32_t channel)
{
    // Held through Open as well, so two callers asking for the same pair cannot both open a
    // session; the second finds the first one's entry.
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    auto key = std::make_pair(static_cast<uint32_t>(memType), channel);
    auto it = g_sessions.find(key);
    if (it != g_sessions.end()) {
        return it->second;
    }
    std::shared_ptr<IntelMsdkSession> s = IntelMsdkSession::Open(memType, channel);
    // A failure is not stored, so the next call for this pair tries again.
    if (s != nullptr) {
        g_sessions.emplace(key, s);
    }
    return s;
}

void IntelMsdkSessionFactory::CloseInstance(TagMemType memType, uint32_t channel)
{
    std::shared_ptr<IntelMsdkSession> last;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        auto it = g_sessions.find(std::make_pair(static_cast<uint32_t>(memType), channel));
        if (it == g_sessions.end()) {
            return;
        }
        last = std::move(it->second);
        // From here GetInstance opens a new session for this pair, even while encoders still hold
        // the old one.
        g_sessions.erase(it);
    }
    // Closed here, outside the lock, when no encoder holds it any more.
}

size_t IntelMsdkSessionFactory::HeldCount()
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    // Counts the map's entries; a session that CloseInstance let go but an encoder still holds is
    // not included.
    return g_sessions.size();
}
