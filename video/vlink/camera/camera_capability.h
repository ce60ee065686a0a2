// Choosing the camera's native media type: the native types listed as capabilities (one per
// width, height and whole frame rate, each with the pixel formats that offer it), and the
// cascade of rules that picks one capability and one format for a requested size and rate.
#ifndef CAMERA_CAPABILITY_H
#define CAMERA_CAPABILITY_H

#include <cstdint>
#include <string>
#include <vector>

// A media-type GUID, kept as the 16 bytes the subtype table compares.
struct CameraGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool operator==(const CameraGuid &a, const CameraGuid &b);
// The FOURCC-based subtype {fourcc-0000-0010-8000-00AA00389B71}.
CameraGuid CameraSubtypeFromFourcc(uint32_t fourcc);
// The video major type ("vids").
CameraGuid CameraMajorTypeVideo();
// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X".
std::string CameraGuidText(const CameraGuid &guid);

enum CaptureImageFormat : int32_t {
    CAPTURE_FORMAT_MJPG = 0,
    CAPTURE_FORMAT_I420 = 1,
    CAPTURE_FORMAT_UNMAPPED = 2,
    CAPTURE_FORMAT_YUY2 = 3,
    CAPTURE_FORMAT_NV12 = 4,
    CAPTURE_FORMAT_RGB24 = 5,
    CAPTURE_FORMAT_UNSUPPORTED = 6,
};
// The subtype table: I420, MJPG, YUY2, NV12, RGB24 (first word 0x14); 6 for any other subtype.
CaptureImageFormat CameraFormatToJbxv(const CameraGuid &subtype);

struct tagFormatInfo {
    CameraGuid subtype;
    CameraGuid majorType;
    int32_t format; // CaptureImageFormat
    uint32_t index; // the native media type's index
};

struct tagCameraCapabilityTemp {
    uint32_t width;
    uint32_t height;
    uint32_t rateNumerator;
    uint32_t rateDenominator;
    uint32_t fps;
    std::vector<tagFormatInfo> formats;
};

struct tagCameraCapability {
    uint32_t width;
    uint32_t height;
    uint32_t rateNumerator;
    uint32_t rateDenominator;
    uint32_t fps;
    tagFormatInfo format;
};

struct tagEncodingParameters {
    uint32_t frameRate;
    uint32_t width;
    uint32_t height;
};

// One native media type as the device's layer answers for it: each attribute with its own result
// (0 read, negative not readable).
struct CameraNativeMediaType {
    long majorResult;
    CameraGuid majorType;
    long subtypeResult;
    CameraGuid subtype;
    long rateResult;
    uint32_t rateNumerator;
    uint32_t rateDenominator;
    long sizeResult;
    uint32_t width;
    uint32_t height;
};

// The native media types of a camera's first video stream.
class CameraMediaTypeSource {
public:
    static constexpr long kNoMoreTypes = -1072875847L; // MF_E_NO_MORE_TYPES
    virtual ~CameraMediaTypeSource() = default;
    // 0 with type filled, kNoMoreTypes past the last, another negative result on failure.
    virtual long GetNativeMediaType(uint32_t index, CameraNativeMediaType &type) = 0;
};

// The types looked at: index 0 to 999.
constexpr uint32_t kCameraMediaTypeMax = 1000;

using CameraCapabilityList = std::vector<tagCameraCapabilityTemp>;

long GetSupportedFormats(CameraMediaTypeSource &source, CameraCapabilityList &list);
void SaveCapability(CameraCapabilityList &list, const tagCameraCapabilityTemp &cap, const tagFormatInfo &format);
bool GetCapability(tagCameraCapability &out, const tagCameraCapabilityTemp &temp);
bool GetSimilarCapability(const CameraCapabilityList &list, const tagEncodingParameters &request,
                          tagCameraCapability &out);
void GetProperCapability(CameraCapabilityList &list, const tagEncodingParameters &request,
                         tagCameraCapabilityTemp &out);
void SortByResolutionAndFps(CameraCapabilityList &list);
void GetProperFps(const CameraCapabilityList &list, tagCameraCapabilityTemp &out);
// The whole choice: 0 with out filled, 1 with out untouched.
int GetBestCalibities(CameraMediaTypeSource &source, const tagEncodingParameters &request, tagCameraCapability &out);

#endif
