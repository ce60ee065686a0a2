/*
 * The room device's input event of reverse control (control message 36102): a 204-byte record of
 * little-endian fields, a shorter body read as if zero-padded, a longer one refused; and the
 * device's key numbers (Linux input key codes) as the virtual keys the desktop types.
 */
#ifndef PROJECTION_CLIENT_REVERSE_CTRL_EVENT_H
#define PROJECTION_CLIENT_REVERSE_CTRL_EVENT_H

#include <stddef.h>
#include <stdint.h>

#define REVERSE_CTRL_EVENT_LEN 204u
#define REVERSE_CTRL_TOUCH_POINTS 10u

/* Event kinds. */
#define REVERSE_CTRL_KIND_MOUSE 1u
#define REVERSE_CTRL_KIND_KEYBOARD 2u
#define REVERSE_CTRL_KIND_TOUCH 3u

/* Actions (two codes each for press, release and move). */
#define REVERSE_CTRL_ACTION_DOWN 0u
#define REVERSE_CTRL_ACTION_UP 1u
#define REVERSE_CTRL_ACTION_MOVE 2u
#define REVERSE_CTRL_ACTION_MOVE2 7u
#define REVERSE_CTRL_ACTION_DOWN2 11u
#define REVERSE_CTRL_ACTION_UP2 12u
#define REVERSE_CTRL_ACTION_WHEEL_UP 21u
#define REVERSE_CTRL_ACTION_WHEEL_DOWN 22u
#define REVERSE_CTRL_ACTION_LONG_PRESS 23u

/* Mouse buttons of the button state. */
#define REVERSE_CTRL_BUTTON_LEFT 1u
#define REVERSE_CTRL_BUTTON_RIGHT 2u
#define REVERSE_CTRL_BUTTON_MIDDLE 4u

/* The record as read (host order); the bytes it does not name are not kept. */
struct ReverseCtrlEvent {
    uint32_t kind;          /* @0 */
    uint32_t udwAction;     /* @4 */
    int32_t wheelSteps;     /* @12 */
    uint32_t udwSrcWidth;   /* @32, logged only */
    uint32_t udwSrcHeight;  /* @36, logged only */
    int32_t sdwX;           /* @40: mouse x, or the key code (logged only) */
    int32_t sdwY;           /* @44: mouse y, or the key number */
    uint32_t udwButtonState; /* @48 */
    uint32_t x[REVERSE_CTRL_TOUCH_POINTS]; /* @80 */
    uint32_t y[REVERSE_CTRL_TOUCH_POINTS]; /* @120 */
    uint32_t pointCount;    /* @200 */
};

/* Wire offsets of the record's fields. */
#define REVERSE_CTRL_OFF_KIND 0u
#define REVERSE_CTRL_OFF_ACTION 4u
#define REVERSE_CTRL_OFF_WHEEL 12u
#define REVERSE_CTRL_OFF_SRC_WIDTH 32u
#define REVERSE_CTRL_OFF_SRC_HEIGHT 36u
#define REVERSE_CTRL_OFF_X 40u
#define REVERSE_CTRL_OFF_Y 44u
#define REVERSE_CTRL_OFF_BUTTONS 48u
#define REVERSE_CTRL_OFF_TOUCH_X 80u
#define REVERSE_CTRL_OFF_TOUCH_Y 120u
#define REVERSE_CTRL_OFF_POINTS 200u
static_assert(REVERSE_CTRL_OFF_POINTS + 4u == REVERSE_CTRL_EVENT_LEN, "event record length");
static_assert(REVERSE_CTRL_OFF_TOUCH_Y == REVERSE_CTRL_OFF_TOUCH_X + 4u * REVERSE_CTRL_TOUCH_POINTS &&
                  REVERSE_CTRL_OFF_TOUCH_Y + 4u * REVERSE_CTRL_TOUCH_POINTS <= REVERSE_CTRL_OFF_POINTS,
              "touch point arrays");

/* false for a null body or one longer than the record; a shorter one reads as zero-padded. */
bool ReverseCtrlEventRead(const uint8_t *body, uint32_t length, ReverseCtrlEvent *out);

/* The key number with Num Lock off: the keypad's numbers become the navigation keys'. */
uint32_t ReverseCtrlKeypadWithoutNumLock(uint32_t keyNumber);
/* The virtual key of a key number (first match of the table), 0 for a number it lacks. */
uint32_t ReverseCtrlVirtualKey(uint32_t keyNumber);
/* The table's rows, in search order (key number, virtual key). */
size_t ReverseCtrlKeyTable(const uint32_t (**rows)[2]);

#endif /* PROJECTION_CLIENT_REVERSE_CTRL_EVENT_H */
