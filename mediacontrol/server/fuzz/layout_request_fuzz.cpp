// What reaches the server's layout, platform, version and statistics requests from outside,
// and the history texts made of them. Whatever the bytes, each request is refused or served
// without reading outside its data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media_server_chr.h"
#include "media_server_internal.h"
#include "media_server_history.h"
#include "media_server_resource.h"
#include "server_fuzz_common.h"

namespace {
// Turns each input into a call on one of two paths. The first byte selects either a row of the
// handler table together with a message type, or the history path, and the remaining bytes become
// the request's data. On the handler path the request goes straight to the row's function, without
// the server's message loop. On the history path it is recorded first and then printed back. The
// request borrows its data from the local body buffer, so body has to stay alive and unchanged
// until the last call that reads the message.
struct Handler {
    uint32_t id;
    MediaSrvHandler handle;
};

// A row is chosen by its position, so inserting, removing or moving one changes which request a
// saved input reaches.
const Handler kHandlers[] = {
    {GET_TRIPLE_AVAILABLE_MODE_INFO, MediaSrvLayoutGetTripleAvailableModeInfoHandler},
    {SET_VIEW_ATTRIBUTE, MediaSrvLayoutSetViewAttributeHandler},
    {SET_TRIPLE_SCREEN_VIEW, MediaSrvLayoutSetTripleScreenViewHandler},
    {HIDE_VIEW, MediaSrvLayoutHideViewHandler},
    {RETURN_APPLICATION_VIEW, MediaSrvLayoutReturnApplicationViewHandler},
    {MAXIMIZE_VIEW, MediaSrvLayoutMaximizeViewHandler},
    {REQUEST_LAYOUT, MediaSrvRequestLayoutHandler},
    {CANCEL_LAYOUT, MediaSrvCancelLayoutHandler},
    {CLEAR_ATTR, MediaSrvClearAttrHandler},
    {REPLACE_STRM, MediaSrvReplaceStrmHandler},
    {UPDATE_LAYOUT, MediaSrvUpdateLayoutHandler},
    {SWITCH_PIP_VIEW, MediaSrvSwitchPipViewHandler},
    {UPDATE_VIEW, MediaSrvUpdateViewHandler},
    {CLONE, MediaSrvCloneHandler},
    {SET_LAYOUT_POLICY, MediaSrvSetLayoutPolicyHandler},
    {OPEN_APPLICATION, MediaSrvOpenApplicationHandler},
    {LAYOUT_TIMER_TIME_OUT, MediaSrvContentTimerTimeoutHandler},
    {SET_SURFACE_VIEW_INFO, MediaSrvSetSurfaceViewInfoHandler},
    {ACTIVITY_STATUS, MediaSrvActivityStatusHandler},
    {GET_BUFFER_QUEUE_FROM_DEVICE, MediaSrvGetBufferQueueFromDevice},
    {FREEZE_SHARE_APP, MediaSrvFreezeShareAppHandler},
    {STREAM_SET_PARAMETERS, MediaSrvSetStreamParametersHandler},
    {CHR_STREAM_GET_PARAM, MediaSrvStreamGetChrParamHandler},
    {NOTIFY_CALL_START, MediaSrvCallStartHandler},
    {OUTPUT_CAP, MediaGetOutputCapabilitiesHandler},
};
constexpr size_t kHandlerCount = sizeof(kHandlers) / sizeof(kHandlers[0]);

// The requests whose texts the history keeps.
const uint32_t kRecorded[] = {DEVICE_CONTROL, STREAM_SET_PARAM, STREAM_SET_PARAMETERS, SET_VIEW_ATTRIBUTE,
                              REQUEST_LAYOUT, HIDE_VIEW, CLEAR_ATTR, GET_BUFFER_QUEUE_FROM_DEVICE};
constexpr size_t kRecordedCount = sizeof(kRecorded) / sizeof(kRecorded[0]);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t mode = 0;
    std::vector<uint8_t> body;
    if (!ServerFuzzInput(data, size, mode, body)) {
        return 0;
    }
    // With 25 rows, modes 0 to 49 belong to the handlers and 50 to 255 come here. Mode 53 gives 53
    // % 8 = 5, which is HIDE_VIEW.
    if (mode >= kHandlerCount * 2) {
        const uint32_t id = kRecorded[mode % kRecordedCount];
        TagMsgBlock msg = ServerFuzzRequest(id, 1, body);
        const MediaSrvMsgInfo entry{id, "FUZZ", nullptr, true, false,
                                    id == HIDE_VIEW || id == CLEAR_ATTR ? MediaSrvLayoutParamsText : nullptr};
        // Recording comes before the printing calls so that they have this request to format.
        MediaSrvRecordMsg(&msg, entry, 0, true);
        (void)MediaSrvPrintMsg(200);
        (void)MediaSrvPrintAllDetailMsg();
        (void)MediaSrvBufferQueueParamsText(&msg);
        return 0;
    }
    const Handler &handler = kHandlers[mode % kHandlerCount];
    // Each row is reached with both message types: modes 3 and 28 both pick HIDE_VIEW, the first
    // with type 1, the second with type 0.
    TagMsgBlock msg = ServerFuzzRequest(handler.id, mode < kHandlerCount ? 1 : 0, body);
    (void)handler.handle(&msg);
    return 0;
}
