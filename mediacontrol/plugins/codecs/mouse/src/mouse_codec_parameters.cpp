/*
 * Holds the mouse settings shared by both controls: JSON text fills the fields, and a set bit
 * tells the receiver which option was named. The region carries no bit, so receivers cannot tell a
 * missing region from zeros.
 */
#include "media_json.h"
#include "mouse_codec_interface.h"

MouseCodecParameters::~MouseCodecParameters() = default;

// The answer is one bit, set when the four region fields match; frame rate, shape and the rest do
// not count, and another parameter type leaves it clear.
MediaBitSet MouseCodecParameters::Compare(Parameters &other)
{
    MediaBitSet result(1);
    auto *peer = dynamic_cast<MouseCodecParameters *>(&other);
    result.Set(0, peer != nullptr && peer->x == x && peer->y == y && peer->width == width && peer->height == height);
    return result;
}

// Bits and options stay behind, so a receiver needing them must read the source object, as the
// encoder's ApplyParam does.
void MouseCodecParameters::CopyTo(Parameters &other) const
{
    auto *target = dynamic_cast<MouseCodecParameters *>(&other);
    if (target == nullptr) {
        return;
    }
    target->x = x;
    target->y = y;
    target->width = width;
    target->height = height;
}

// Unreadable text gives -1 before a field changes. Absent keys keep earlier values and bits, so
// reusing an object accumulates settings.
int MouseCodecParameters::FromJson(const std::string &text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return -1;
    }
    // The region is read only for a text that names no other parameter.
    const bool regionNamed = !json.IsMember("paramName") || json["paramName"].AsString() == "CaptureRegion";
    if (regionNamed) {
        if (json.IsMember("x")) {
            x = json["x"].AsInt();
        }
        if (json.IsMember("y")) {
            y = json["y"].AsInt();
        }
        if (json.IsMember("width")) {
            width = json["width"].AsInt();
        }
        if (json.IsMember("height")) {
            height = json["height"].AsInt();
        }
    }
    if (json.IsMember("isMouseIndependent")) {
        isMouseIndependent = json["isMouseIndependent"].AsBool();
        Set(kIsMouseIndependent);
    }
    if (json.IsMember("frameRate")) {
        frameRate = json["frameRate"].AsUInt();
        Set(kFrameRate);
    }
    if (json.IsMember("mouseShape")) {
        mouseShape = json["mouseShape"].AsUInt();
        Set(kMouseShape);
    }
    if (json.IsMember("outputEngNo")) {
        outputEngNo = json["outputEngNo"].AsUInt();
        Set(kOutputEngNo);
    }
    return 0;
}
