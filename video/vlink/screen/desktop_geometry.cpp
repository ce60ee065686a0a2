/*
 * Maps sizes and rectangles between a picture and the same picture turned by a quarter, half or
 * three-quarter turn.
 */
#include "desktop_geometry.h"

DesktopSize RotateSize(const DesktopSize &size, JbxvRotationAngle angle)
{
    switch (angle) {
    case JBXV_ROTATION_0:
    case JBXV_ROTATION_180:
        return size;
    case JBXV_ROTATION_90:
    case JBXV_ROTATION_270:
        return {size.height, size.width};
    default:
        return {};
    }
}

// s is the size before the turn. In a 200 x 100 picture, {10, 20, 30, 60} turned by 90 becomes
// {40, 10, 80, 30} of a 100 x 200 picture.
DesktopRect RotateRect(const DesktopRect &r, const DesktopSize &s, JbxvRotationAngle angle)
{
    switch (angle) {
    case JBXV_ROTATION_0:
        return r;
    case JBXV_ROTATION_90:
        return {s.height - r.bottom, r.left, s.height - r.top, r.right};
    case JBXV_ROTATION_180:
        return {s.width - r.right, s.height - r.bottom, s.width - r.left, s.height - r.top};
    case JBXV_ROTATION_270:
        return {r.top, s.width - r.right, r.bottom, s.width - r.left};
    default:
        return {};
    }
}

JbxvRotationAngle ReverseRotation(JbxvRotationAngle angle)
{
    switch (angle) {
    case JBXV_ROTATION_90:
        return JBXV_ROTATION_270;
    case JBXV_ROTATION_180:
        return JBXV_ROTATION_180;
    case JBXV_ROTATION_270:
        return JBXV_ROTATION_90;
    default:
        return JBXV_ROTATION_0;
    }
}
