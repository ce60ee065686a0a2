// A private Xvfb screen that keeps changing, captured by the capture graph's screen capture node.
#ifndef XVFB_CAPTURE_H
#define XVFB_CAPTURE_H

#include <cstdint>
#include <functional>

#include "osv_graphic_buffer.h"

/* Captures a width x height screen at fps and hands each I420 picture to onPicture (on a thread
 * of the capture node, one call at a time; false: no more pictures wanted) until done() says so. False when the screen
 * or the capture could not start. */
bool CaptureChangingScreen(uint32_t width, uint32_t height, uint32_t fps,
                           const std::function<bool(OsvGraphicBuffer &)> &onPicture, const std::function<bool()> &done);

#endif
