// What reaches the server's stream requests from outside: every stream request with its
// sizes, counts, length words and texts, and the stream commands. Whatever the bytes, each
// request is refused or served without reading outside its data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display_control_interface.h"
#include "media_server_internal.h"
#include "media_server_stream_requests.h"
#include "media_server_stream.h"
#include "server_fuzz_common.h"

namespace {
// Feeds one input to a stream request handler or to the stream command parser, as its first byte
// decides. The handler path wraps the remaining bytes in a request and calls the row's function
// directly. The other path passes the same bytes as a raw command and, when there are enough of
// them, as a display view record. Both paths read from the local body buffer, which therefore has
// to outlive the calls.
struct Handler {
    uint32_t id;
    MediaSrvHandler handle;
};

// The mode byte indexes this table by position, so a changed order gives saved inputs another
// meaning.
const Handler kHandlers[] = {
    {CREATE_STREAM, MediaSrvCreateStreamHandler},
    {CREATE_STREAM_FROM_SRC, MediaSrvCreateStreamFromSrcHandler},
    {CREATE_STREAM_FROM_DEVICE_ID, MediaSrvCreateStreamFromDeviceIdHandler},
    {CREATE_FORK_STREAM, MediaSrvCreateForkStreamHandler},
    {CREATE_FORK_STREAM_FROM_STREAM_ID, MediaSrvCreateForkStreamFromStreamIdHandler},
    {UPDATE_SOURCE, MediaSrvStreamUpdateSourceHandler},
    {UPDATE_SOURCE_BY_STREAM_ID, MediaSrvStreamUpdateSourceByStreamIdHandler},
    {STREAM_START, MediaSrvStreamStartHandler},
    {STREAM_STOP, MediaSrvStreamStopHandler},
    {SUSPEND_STREAM, MediaSuspendStreamHandler},
    {FREE_STREAM, MediaSrvFreeStreamHandler},
    {START_STREAM_PREVIEW, MediaSrvStartStreamPreviewHandler},
    {STOP_STREAM_PREVIEW, MediaSrvStopStreamPreviewHandler},
    {START_STREAMS_DISPLAY, MediaSrvStartStreamsDisplayHandler},
    {STOP_STREAMS_DISPLAY, MediaSrvStopStreamsDisplayHandler},
    {NOTIFY_VIEW_CHANGE, MediaSrvNotifyViewChangeHandler},
    {STREAM_SET_PARAM, MediaSrvStreamSetParamHandler},
    {STREAM_GET_PARAM, MediaSrvStreamGetParamHandler},
    {STREAM_GET_PARAMETERS, MediaSrvStreamGetParametersHandler},
    {STREAM_CONTROL, MediaSrvStreamCtrlHandler},
    {STREAM_GET_STATE, MediaSrvStreamGetStateHandler},
    {STREAM_GET_TYPE, MediaSrvStreamGetTypeHandler},
    {GET_STREAM_DEVICE_TYPE, MediaSrvGetStreamDevTypeHandler},
    {CRYPTO_SET_PARAM, MediaSrvSetCryptoParamHandler},
};
constexpr size_t kHandlerCount = sizeof(kHandlers) / sizeof(kHandlers[0]);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t mode = 0;
    std::vector<uint8_t> body;
    if (!ServerFuzzInput(data, size, mode, body)) {
        return 0;
    }
    // The 24 rows take modes 0 to 47, which leaves 48 to 255 for this path.
    if (mode >= kHandlerCount * 2) {
        // A stream command of its given length, and a display view record.
        (void)MediaStreamControl(0x7777, reinterpret_cast<const char *>(body.data()),
                                 static_cast<uint32_t>(body.size()));
        // MediaFillDisplayView gets a pointer and no length, so a shorter body has to be kept away
        // from it.
        if (body.size() >= kDisplayViewRecordLen) {
            DisplayViewParam view;
            MediaFillDisplayView(body.data(), true, view);
        }
        return 0;
    }
    const Handler &handler = kHandlers[mode % kHandlerCount];
    // Mode 6 sends UPDATE_SOURCE_BY_STREAM_ID with type 1 and mode 30 sends it with type 0, since
    // 30 % 24 is 6 again.
    TagMsgBlock msg = ServerFuzzRequest(handler.id, mode < kHandlerCount ? 1 : 0, body);
    (void)handler.handle(&msg);
    return 0;
}
