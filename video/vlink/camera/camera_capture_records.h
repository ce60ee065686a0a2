// The records of the camera road: the capture request the graph fills when it makes a camera
// input, the frame record the capturer fills per buffer and the capture manager converts in
// place, and the pixel-format codes of the frame. (The background request kept per camera is the
// background node's record.)
#ifndef CAMERA_CAPTURE_RECORDS_H
#define CAMERA_CAPTURE_RECORDS_H

#include <cstddef>
#include <cstdint>

// The capture request. The graph copies at most 192 characters of the camera id; the field keeps
// room for 196 with the NUL. In-process only: every user takes its size by sizeof.
struct tagCameraCaptureParams {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiFrameRate;
    char deviceName[196]; // the camera id: the device's symbolic link, UTF-8, NUL-terminated
    uint32_t imgNo;       // the camera node's own id, copied into every buffer it produces
    uint32_t portId;      // vi port, logged
    uint8_t flag;
};
constexpr size_t kCameraIdCopyMax = 192;
static_assert(offsetof(tagCameraCaptureParams, deviceName) == 12, "camera id after the three words");
static_assert(offsetof(tagCameraCaptureParams, imgNo) == 208, "image number after the camera id");

// Pixel formats of a frame record.
enum JbxvImageFormat : int32_t {
    JBXV_IMAGE_I420 = 100,
    JBXV_IMAGE_YUY2 = 102,
    JBXV_IMAGE_NV12 = 104,
    JBXV_IMAGE_NV21 = 105,
    JBXV_IMAGE_NV12_ROTATE = 106, // NV12 still to be turned by the frame's rotation angle
    JBXV_IMAGE_RGB24 = 201,       // bytes B, G, R in memory
    JBXV_IMAGE_ABGR = 205,        // libyuv's naming: bytes R, G, B, A in memory
    JBXV_IMAGE_MJPEG = 300,
    JBXV_IMAGE_INVALID = 999,     // a format the capturer cannot name; never converted
};

// One captured buffer. The capturer fills format, size and data and zeroes the rest; the capture
// manager replaces data and size by its I420 block.
struct _JBX_V_FRAME {
    int32_t format; // JbxvImageFormat
    uint32_t width;
    uint32_t height;
    uint8_t *data;
    int32_t size;
    uint32_t stride;
    uint32_t rotation; // degrees
    uint8_t mirror;
    uint32_t extWord1;
    uint8_t extByte1;
    uint8_t extFlag; // the node copies the extension only when it is set
    uint8_t extByte2;
    uint32_t extWord2;
    uint32_t extWord3;
    // Set when data is a block this library allocated (a conversion's or a copy's); a block the
    // capturer lends (a device buffer) is never freed by a conversion.
    uint8_t ownedByLibrary;
};

#endif
