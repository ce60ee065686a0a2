// The label=value lines of the stream-processing reports: a line of fields formatted whole and
// handed to one of the three reply paths (the group's shared print context, the family's reply
// buffer, the family's accumulator).
#ifndef JBXV_STMPROC_DEBUG_LINES_H
#define JBXV_STMPROC_DEBUG_LINES_H

#include <cstdint>
#include <initializer_list>

#include "vyra_video_debug_cmd.h"
#include "vyra_video_timer.h"

// One field of a line: its label, its value and the value's width (negative: left-aligned) and
// kind; a named value shows its name in brackets after the number, a text field its text.
struct JbxvSpField {
    enum Kind : uint8_t { kUnsigned, kSigned, kFloat, kNamed, kText };
    const char *label;
    Kind kind;
    int width;
    uint32_t u;
    float f;
    const char *text;
};
inline JbxvSpField SpU(const char *label, uint32_t v, int width)
{
    return {label, JbxvSpField::kUnsigned, width, v, 0.0f, nullptr};
}
inline JbxvSpField SpS(const char *label, uint32_t v, int width)
{
    return {label, JbxvSpField::kSigned, width, v, 0.0f, nullptr};
}
inline JbxvSpField SpF(const char *label, float v, int width)
{
    return {label, JbxvSpField::kFloat, width, 0u, v, nullptr};
}
inline JbxvSpField SpN(const char *label, uint32_t v, const char *name, int width)
{
    return {label, JbxvSpField::kNamed, width, v, 0.0f, name};
}
inline JbxvSpField SpT(const char *label, const char *text)
{
    return {label, JbxvSpField::kText, 0, 0u, 0.0f, text};
}

// Where the text of a report goes; Put is false when the text could not be taken.
class JbxvSpSink {
public:
    virtual ~JbxvSpSink() = default;
    virtual bool Put(const char *text) = 0;
};

// Into the group's shared print context (sent whenever it holds more than its threshold).
class JbxvSpCtxSink : public JbxvSpSink {
public:
    explicit JbxvSpCtxSink(JbxvDbgOutCtx *ctx) : ctx_(ctx) {}
    bool Put(const char *text) override;

private:
    JbxvDbgOutCtx *ctx_;
};

// Into a bounded buffer from its start: a text that does not fit the room left (less one) is
// refused and leaves the buffer as it was.
class JbxvSpBufSink : public JbxvSpSink {
public:
    JbxvSpBufSink(char *buf, int32_t len) : buf_(buf), len_(len) {}
    bool Put(const char *text) override;
    int32_t Used() const { return used_; }

private:
    char *buf_;
    int32_t len_;
    int32_t used_ = 0;
};

// Into the family's accumulator.
class JbxvSpAccSink : public JbxvSpSink {
public:
    bool Put(const char *text) override;
};

// One line of fields, "\r\n" at its end.
bool JbxvSpLine(JbxvSpSink &sink, std::initializer_list<JbxvSpField> fields);
// One time stamp line: the label and "%4u-%02u-%02u %02u:%02u:%02u.%03u".
bool JbxvSpTimeLine(JbxvSpSink &sink, const char *label, const JbxvSysTime &t);
// The closing line of 74 dashes.
extern const char kJbxvSpDashes[];
// Sends what the shared print context holds and empties it.
void JbxvSpCtxFlush(JbxvDbgOutCtx *ctx);

#endif
