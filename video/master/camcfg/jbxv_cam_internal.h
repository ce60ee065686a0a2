// Inside the camera configuration: the failure log of its operations (module log and trace), the
// scoped hold of a camera port's lock, the port's state flags and the camera checks its
// operations share.
#ifndef JBXV_CAM_INTERNAL_H
#define JBXV_CAM_INTERNAL_H

#include <pthread.h>

#include <cstdint>

#include "video_master_internal.h"
#include "vyra_video_cam_state.h"
#include "vyra_video_config.h"
#include "vyra_video_task_msg.h"

// A failure: logged to the module log and traced.
#define CAM_ERR(...)               \
    do {                           \
        VM_LOG_ERR(__VA_ARGS__);   \
        VM_TRACE_ERR(__VA_ARGS__); \
    } while (0)

// Holds a camera port's lock for a scope; the lock is recursive, so a holder may recall a preset.
class CamPortGuard {
public:
    explicit CamPortGuard(uint32_t viPort) : m_lock(&g_camerasStatus[viPort].lock)
    {
        (void)pthread_mutex_lock(m_lock);
    }
    ~CamPortGuard()
    {
        (void)pthread_mutex_unlock(m_lock);
    }
    CamPortGuard(const CamPortGuard &) = delete;
    CamPortGuard &operator=(const CamPortGuard &) = delete;

private:
    pthread_mutex_t *m_lock;
};

// A port's state flag, read and written without the port's lock: atomic bytes.
inline bool CamFlag(const uint8_t &flag)
{
    return __atomic_load_n(&flag, __ATOMIC_RELAXED) != 0u;
}
inline void SetCamFlag(uint8_t &flag, bool on)
{
    __atomic_store_n(&flag, static_cast<uint8_t>(on ? 1u : 0u), __ATOMIC_RELAXED);
}

// A camera the operation may control (a USB camera or control id 0..4), the refusal logged.
bool CamUsable(const VideoCamInfo &info);
// The port of 16 or more refused with "<prefix>viPort[%u] is invalid"; then CamUsable with
// "<prefix>viPort[%u] camCtrlId[%d] is invalid".
bool CamPortAndCameraUsable(const VideoCamInfo *info, const char *prefix);
// A message to task VDM from the main control's index on this CPU: JBXV_SendMsg's result.
int CamPostToVdm(const TagJbxvSmsg &req);
// The message traced under its name.
void CamTraceMsg(const char *name, const JBXV_S_MESSAGE *msg);

#endif
