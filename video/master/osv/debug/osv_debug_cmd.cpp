// Debug-shell commands of the layer. Arguments are typed by whoever holds the shell: each is
// judged in full before it selects anything.
#include "osv_debug_cmd.h"

#include <strings.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "osv_eptz.h"
#include "osv_log.h"
#include "osv_mouse.h"
#include "osv_port_config.h"
#include "osv_node_table.h"
#include "osv_startup.h"
#include "vyra_video_os_config.h"
#include "osv_vlink_binding.h"
#include "vyra_om_ssh_client.h"

namespace {

constexpr const char *kModuleSource = "os_vid_debug";
// ShowDieWhere prints five counters a row and reads up to index i + 4, so this count must stay a
// multiple of five. With 200 the last row starts at 195 and ends at 199.
constexpr uint32_t kRecNum = 200u;
constexpr int32_t kMaxLogArg = 9999;
constexpr uint32_t kPauseEvery = 30u;
constexpr uint32_t kPauseMs = 50u;

// Atomic because OSV_RecTest and OSV_RecSet change the counters without a lock. They have static
// storage and so start at zero.
std::atomic<uint32_t> g_rec[kRecNum];
// The layer's own level, from 0 (off) to 4 (detail and all). OSV_SetTraceLevel writes it and
// OsvGetDebugTraceLevel hands it out.
std::atomic<uint32_t> g_traceLevel{0u};

// Sends the collected text and makes the buffer reusable by setting the length to zero. The old
// bytes stay in place, so the length and not the content tells what is pending.
void SendAndReset(OsvDbgOut *out)
{
    OSV_DebugSendToClient(out->handle1, out->handle2, out->buffer, out->used);
    out->used = 0;
}

// Sends what is left and frees the buffer.
void Finish(std::unique_ptr<OsvDbgOut> &out)
{
    // Text below the flush mark is still waiting here. A path that returns without Finish frees
    // the buffer but drops that text.
    if (out->used > 0) {
        SendAndReset(out.get());
    }
    out.reset();
}

// Makes the output collector of one command, bound to the two handles of the client. The result is
// null when memory runs out, so each command tests it before it prints.
std::unique_ptr<OsvDbgOut> NewOut(uint32_t handle1, uint32_t handle2)
{
    std::unique_ptr<OsvDbgOut> out(new (std::nothrow) OsvDbgOut);
    if (out == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "malloc failed!");
        return out;
    }
    // The zeroing makes the used length start at 0, which OSV_DbgPrintHelp relies on. It is valid
    // only while OsvDbgOut holds plain data, so no member with a constructor may be added.
    std::memset(out.get(), 0, sizeof *out);
    out->handle1 = handle1;
    out->handle2 = handle2;
    return out;
}

// One accepted word of the trace command, the level it selects and the line sent back to the
// client.
struct TraceWord {
    const char *word;
    uint32_t level;
    const char *reply;
};
// DETAIL and ALL share level 4 and differ only in the reply. The words must be plain capital
// letters, because OSV_SetTraceLevel makes the lower-case form by character arithmetic, and its
// buffer keeps 15 characters.
const TraceWord kTraceWords[] = {
    {"ERROR", 1u, "osv error trace on\n"}, {"WARNING", 2u, "osv warning trace on\n"},
    {"INFO", 3u, "osv info trace on\n"},   {"DETAIL", 4u, "osv detail trace on\n"},
    {"ALL", 4u, "osv all trace on\n"},     {"OFF", 0u, "osv trace OFF\n"},
};

// Logs the failure and hands back the command's error code, so a caller can return the call
// directly.
int TraceFailed()
{
    OSV_MODULE_LOG(kModuleSource, 1, "Command executed failed: osv trace");
    return 1;
}

// This text goes into the command table at registration. The print command itself answers a wrong
// argument with a return code of 1 and no text.
const char kLogPrintHelp[] = "example:\n         osv logprint <enum> : [0~9999]\r\n0: print all msgs\r\n1~9999: how many "
                             "msgs you want to print\r\n";
const char kDumpHelp[] = "example:\n         osv dump 0: dump all open node\n         osv dump 1 <enum> : dump node\n     "
                         "       >> <enum> : [0~958], node id\r\n";
// The length offered to the node dump. The block is allocated one byte larger and zeroed, so a
// terminator remains even when the dump fills the whole length.
constexpr uint32_t kDumpBlockLen = 3699u;

void DumpHelp(OsvDbgOut *out)
{
    (void)OSV_DbgPrintHelp(out, "example:\nosv dump 0|1 \nosv dump 0 : dump all open node \nosv dump 1 <enum> : dump "
                                "node \n  >> <enum> : [0~958], node id\r\n");
}

// The graph side's text of one node. Only the written text goes to the client: a node whose
// dump writes nothing sends nothing.
int DumpOne(OsvDbgOut *out, uint32_t node, char *block)
{
    // Returns 0 when the dump succeeded, 1 when the node has no record or is not open, and 2 when
    // the dump call failed. OSV_DbgDump turns 1 and 2 into different messages.
    const OsvNodeProp *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr || prop->bOpen == 0u) {
        return 1;
    }
    // The block is shared by all nodes of a full dump. Without the clearing, the tail of a longer
    // earlier text could be sent again behind a shorter one.
    std::memset(block, 0, kDumpBlockLen + 1u);
    if (VyraVideoDumpNode(node, prop->enNodeType, block, kDumpBlockLen) != 0) {
        return 2;
    }
    // The block goes to the client directly and not through the collector. Pending text, such as
    // the heading, has to leave first or it would arrive after the node.
    if (out->used > 0) {
        SendAndReset(out);
    }
    OSV_DebugSendToClient(out->handle1, out->handle2, block, static_cast<int32_t>(strnlen(block, kDumpBlockLen)));
    return 0;
}

// The items are not contiguous: there is no 3, and OSV_DbgShow answers it with the help text.
const char kShowHelp[] = "example:\n         osv show <enum> : [1|2|4|5|6|7|8|9]\n         1: show link info \n   "
                         "      2: show vio info \n         4: show die where \n         5: show vi vo old info \n   "
                         "      6: show vi vo new info \n         7: show vo old sub img \n         8: show vo new sub "
                         "img \n         9: show surface \n";

void ShowHelp(OsvDbgOut *out)
{
    (void)OSV_DbgPrintHelp(out, "example:\nshow 1|2 ..\nshow 1 :  show link info \nshow 2 :  show vio info \nshow 4 :  "
                                "show die where \nshow 5 :  show vivo old info \nshow 6 :  show vivo new info \nshow 7 :  "
                                "show vo old sub img \nshow 8 :  show vo new sub img \nshow 9 :  show surface \n");
}

// The record counters, five per line, in one send.
void ShowDieWhere(OsvDbgOut *out)
{
    // A row takes 81 characters while its counters have up to eight digits, and 91 when all five
    // have ten. The 40 rows therefore need 3640 characters at most, plus the terminator.
    char text[OSV_DBG_OUT_LEN];
    size_t used = 0u;
    for (uint32_t i = 0u; i < kRecNum; i += 5u) {
        const int n = std::snprintf(text + used, sizeof text - used,
                                    "t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u\r\n", i, g_rec[i].load(),
                                    i + 1u, g_rec[i + 1u].load(), i + 2u, g_rec[i + 2u].load(), i + 3u,
                                    g_rec[i + 3u].load(), i + 4u, g_rec[i + 4u].load());
        // snprintf returns the length it wanted to write, so a value that reaches the remaining
        // room means the row was cut. The whole listing is then given up and nothing is sent.
        if (n < 0 || used + static_cast<size_t>(n) >= sizeof text) {
            OSV_TRACE(OSV_TRACE_ERROR, "check error");
            return;
        }
        used += static_cast<size_t>(n);
    }
    // This text bypasses the collector, so whatever is pending there is sent first to keep the
    // order.
    if (out->used > 0) {
        SendAndReset(out);
    }
    OSV_DebugSendToClient(out->handle1, out->handle2, text, static_cast<int32_t>(used));
}

const char kTraceHelp[] = "example:\n         osv trace <level> : [error|warning|info|detail|all|off]\n";

// The number of siblings that can wait while the walk is inside another branch.
constexpr uint32_t kStackMax = 400u;
// Size of the work buffer for one drawing. It may exceed what the caller can take, so
// OSV_MakeLinkTable compares the length again before it copies.
constexpr uint32_t kLinkTextLen = 7680u;
// Children of one node beyond the thirtieth are left out of the drawing.
constexpr uint32_t kChildrenMax = 30u;
// Depths 0 to 15 get an indented head. The head buffer in DrawLine is sized from the same
// constant.
constexpr uint32_t kDepthMax = 16u;
// An index at or above this value ends the walk, whether it comes from the stack or from a link
// query.
constexpr uint32_t kNoNode = 967u;

// The waiting nodes of one drawing. The mutex protects single operations, while inUse reserves the
// stack for a whole drawing, from OSV_InitStack to OSV_DelStack.
struct EntityStack {
    std::mutex lock;
    bool inUse = false;
    uint32_t top = 0u;
    OsvStackEntry entries[kStackMax];
};
// There is one stack for the process, so two link tables can't be drawn at the same time: the
// second OSV_InitStack is refused.
EntityStack g_stack;

// One drawn line: the head of its depth and the node in the colour of its turn.
bool DrawLine(char *text, uint32_t depth, uint32_t node, uint32_t &turn)
{
    const OsvNodeProp *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        return false;
    }
    // The largest accepted depth, 15, needs 120 blanks, four characters and the terminator, which
    // is 125 of these 136 bytes. For a greater depth the head stays empty and the node is drawn at
    // the left edge.
    char head[kDepthMax * 8u + 8u] = {};
    (void)OSV_MakeLineHead(head, sizeof head, depth);
    char line[256];
    (void)std::snprintf(line, sizeof line,
                        (turn % 2u) == 0u ? "%s%3u (\033[1;35m%s\033[0m)\r\n" : "%s%3u (\033[1;32m%s\033[0m)\r\n", head,
                        node, prop->szName);
    // The turn counts drawn lines, not depth. Even turns are magenta and odd ones green, so
    // neighbouring lines differ; the first line under the green root is magenta.
    ++turn;
    // False here means the text is full. The line is then missing as a whole, not cut.
    return OSV_StrInsert(text, kLinkTextLen, line) == 0;
}

}  // namespace

// Reserves the shared stack and empties it. Returns 1 on success and 0 when another drawing holds
// it, the reverse of the 0-for-success codes of most helpers here. Each success must be paired
// with OSV_DelStack.
int OSV_InitStack()
{
    std::lock_guard<std::mutex> g(g_stack.lock);
    if (g_stack.inUse) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV InitStack: Stack using error.");
        return 0;
    }
    g_stack.inUse = true;
    g_stack.top = 0u;
    return 1;
}

// Releases the stack without checking who holds it, so only the caller whose OSV_InitStack
// returned 1 may call it. A call from elsewhere would empty the stack under a running drawing.
void OSV_DelStack()
{
    std::lock_guard<std::mutex> g(g_stack.lock);
    g_stack.inUse = false;
    g_stack.top = 0u;
}

// Keeps a node together with the depth at which it will be drawn. On a full stack the entry is
// dropped silently, and that node and its branch don't appear.
void OSV_Push(uint32_t depth, uint32_t node)
{
    std::lock_guard<std::mutex> g(g_stack.lock);
    if (g_stack.top < kStackMax) {
        g_stack.entries[g_stack.top++] = {depth, node};
    }
}

// Takes the newest entry. Returns 1 with the entry filled, or 0 when the stack is empty or the
// pointer is null; the entry is then unchanged.
int OSV_Pop(OsvStackEntry *entry)
{
    std::lock_guard<std::mutex> g(g_stack.lock);
    if (entry == nullptr || g_stack.top == 0u) {
        return 0;
    }
    *entry = g_stack.entries[--g_stack.top];
    return 1;
}

// Appends the text whole or not at all. Returns 0 when it was added and 1 when it does not fit,
// with dest unchanged.
int OSV_StrInsert(char *dest, uint32_t destSize, const char *text)
{
    const size_t used = strnlen(dest, destSize);
    const size_t len = std::strlen(text);
    // The equal case is refused because the terminator needs a byte. With a size of 10 and 4
    // characters used, 5 more fit and 6 do not. A dest without a terminator counts as full and is
    // refused as well.
    if (used + len >= destSize) {
        OSV_TRACE(OSV_TRACE_ERROR, "strncat is error!");
        return 1;
    }
    std::memcpy(dest + used, text, len + 1u);
    return 0;
}

// Builds the indentation of one line: eight blanks per depth, then the branch mark. Depth 2 gives
// 16 blanks and "|-->". Returns 0 on success.
int OSV_MakeLineHead(char *dest, uint32_t size, uint32_t depth)
{
    if (dest == nullptr || size == 0u) {
        return 1;
    }
    // Done before the other checks, so that a refused depth or a short buffer leaves an empty
    // string that DrawLine can still print.
    dest[0] = '\0';
    if (depth >= kDepthMax) {
        OSV_TRACE(OSV_TRACE_ERROR, "depth[%d] is to max!", static_cast<int>(depth));
        return 1;
    }
    const uint32_t blanks = depth * 8u;
    // The 5 covers the four characters of the mark and its terminator. Depth 1 needs 8 + 5 = 13
    // bytes.
    if (blanks + 5u > size) {
        return 1;
    }
    std::memset(dest, ' ', blanks);
    std::memcpy(dest + blanks, "|-->", 5u);
    return 0;
}

// Draws the tree below a node depth first, without recursion. Returns 1 when dest was filled, also
// when it holds just the over-length note, and 0 on failure with dest untouched. No list of
// visited nodes is kept, so a node reached by two paths is drawn twice.
int OSV_MakeLinkTable(uint32_t node, char *dest, uint32_t maxLength)
{
    if (dest == nullptr) {
        OSV_TRACE(OSV_TRACE_INFO, "pStr is null!");
        return 0;
    }
    // The drawing grows in a buffer of its own, and dest is written only at the end. A query that
    // fails halfway therefore leaves no partial table with the caller.
    std::unique_ptr<char[]> text(new (std::nothrow) char[kLinkTextLen]);
    if (text == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "malloc tmpStr failed!");
        return 0;
    }
    const OsvNodeProp *root = OsGetNodePropByIdx(node);
    if (root == nullptr) {
        return 0;
    }
    // Reserved after the checks that return early. From here on every exit is a break that reaches
    // OSV_DelStack; a return inside the loop would leave the stack reserved and block all later
    // drawings.
    if (OSV_InitStack() == 0) {
        return 0;
    }
    (void)std::snprintf(text.get(), kLinkTextLen, "\r\n%3u (\033[1;32m%s\033[0m)\r\n", node, root->szName);
    uint32_t current = node;
    // The depth given to the children of the current node. The root is already written without
    // indentation, so its children start at 1.
    uint32_t depth = 1u;
    uint32_t turn = 0u;
    int result = 1;
    // Each pass draws one node or ends the loop, and each drawn line uses up text, so the size of
    // the work buffer also limits the number of passes.
    for (;;) {
        unsigned children[OSV_LINK_MAX];
        unsigned subIdx[OSV_LINK_MAX];
        unsigned count = 0u;
        // A failed query discards the lines drawn so far: result 0 skips the copy into dest.
        if (OsvQueryLinkNode(current, 1u, children, subIdx, &count) != 0) {
            result = 0;
            break;
        }
        if (count > kChildrenMax) {
            count = kChildrenMax;
        }
        uint32_t next = kNoNode;
        uint32_t nextDepth = 0u;
        if (count > 0u) {
            // The siblings are pushed from last to second, so they come off in their original
            // order. For children 5, 8 and 9, node 5 is followed at once and 9 then 8 are pushed;
            // 8 is drawn after the whole branch of 5, and 9 after that of 8.
            for (unsigned i = count; i > 1u; --i) {
                OSV_Push(depth, children[i - 1u]);
            }
            next = children[0];
            nextDepth = depth;
        } else {
            OsvStackEntry e{};
            // A node without children sends the walk back to the nearest waiting sibling. An empty
            // stack is the normal end of the tree, and result stays 1.
            if (OSV_Pop(&e) == 0 || e.node >= kNoNode) {
                break;
            }
            // The depth comes from the entry, because the sibling may sit several levels above the
            // leaf just drawn.
            next = e.node;
            nextDepth = e.depth;
        }
        if (next >= kNoNode) {
            break;
        }
        // A full text ends the drawing: nothing more would fit.
        if (!DrawLine(text.get(), nextDepth, next, turn)) {
            // DrawLine fails for two reasons. A node without a record makes the table fail, while
            // a full text keeps what has been drawn so far.
            result = OsGetNodePropByIdx(next) == nullptr ? 0 : 1;
            break;
        }
        current = next;
        depth = nextDepth + 1u;
    }
    if (result == 1) {
        // Strictly less, so that the terminator fits too. A longer table isn't cut; a short note
        // takes its place, itself limited to maxLength.
        if (std::strlen(text.get()) < maxLength) {
            std::memcpy(dest, text.get(), std::strlen(text.get()) + 1u);
        } else if (maxLength > 0u) {
            (void)std::snprintf(dest, maxLength, "%s", "Over lenght.\r\n");
        }
    }
    OSV_DelStack();
    return result;
}

// The common exit for text to the client. A null text or a length of zero or less is dropped,
// which is why an empty node dump sends nothing.
void OSV_DebugSendToClient(uint32_t handle1, uint32_t handle2, const char *text, int32_t length)
{
    if (text != nullptr && length > 0) {
        VyraVideoLogSshSend(handle1, handle2, text, length);
    }
}

// Formats into the collector and sends it once the flush mark is reached. Returns 0 when the text
// was taken and 1 when it was refused. A text of up to OSV_DBG_OUT_LEN - OSV_DBG_FLUSH_AT
// characters finds room at any time, since the collector is emptied at the mark.
int OSV_DbgPrintHelp(OsvDbgOut *out, const char *format, ...)
{
    if (out == nullptr || format == nullptr || out->used < 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "osDbgOut input is invalid!");
        return 1;
    }
    if (out->used >= OSV_DBG_FLUSH_AT && out->used <= OSV_DBG_OUT_LEN) {
        SendAndReset(out);
    } else if (out->used > OSV_DBG_OUT_LEN) {
        // A length beyond the buffer would make the room below negative, and the cast to size_t
        // would turn it into a huge limit.
        OSV_TRACE(OSV_TRACE_ERROR, "osDbgOut lStrLen is invalid!");
        return 1;
    }
    const int32_t room = OSV_DBG_OUT_LEN - out->used;
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The return value is the length the full text needs, even when less was written. The check
    // below uses it to detect a cut text.
    const int n = std::vsnprintf(out->buffer + out->used, static_cast<size_t>(room), format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    // At most 3699 characters in the buffer: a longer text is an error and counts nothing.
    if (n < 0 || n > room - 1) {
        // Removes the part already written by ending the string where it ended before. The used
        // length has not moved, so the next text overwrites the rest.
        out->buffer[out->used] = '\0';
        return 1;
    }
    out->used += n;
    if (out->used >= OSV_DBG_FLUSH_AT && out->used <= OSV_DBG_OUT_LEN) {
        SendAndReset(out);
    }
    return 0;
}

// Converts a typed argument that consists of decimal digits and nothing else. Null, empty text,
// any other character and values above INT_MAX give OSV_CHAR2UINT_FAIL. Leading zeros are allowed,
// so "007" is 7.
int OSV_Char2Uint(const char *text)
{
    if (text == nullptr || text[0] == '\0') {
        return OSV_CHAR2UINT_FAIL;
    }
    // strtol alone would accept leading blanks and a sign. This loop refuses " 5", "+5" and "-1"
    // before it is called.
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return OSV_CHAR2UINT_FAIL;
        }
    }
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Where long has 64 bits, 2147483648 converts without an error and is caught by the INT_MAX
    // test. Where it has 32 bits, errno reports it.
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > INT_MAX) {
        return OSV_CHAR2UINT_FAIL;
    }
    return static_cast<int>(v);
}

// Adds one to a counter and may be called from several threads at once. An index of 200 or more is
// ignored, and a counter wraps to zero after its largest value.
void OSV_RecTest(uint32_t index)
{
    if (index < kRecNum) {
        g_rec[index].fetch_add(1u);
    }
}

void OSV_RecSet(uint32_t index, uint32_t value)
{
    if (index < kRecNum) {
        g_rec[index].store(value);
    }
}

// An index out of range reads as 0, which the caller can't tell from a counter that is still zero.
uint32_t OSV_RecGet(uint32_t index)
{
    return index < kRecNum ? g_rec[index].load() : 0u;
}

uint32_t OsvGetDebugTraceLevel()
{
    return g_traceLevel.load();
}

// Prints the newest log records first, at most as many as asked, with 0 meaning all. The records
// are copied under the log semaphore and printed from the copy, because formatting, sending and
// sleeping would otherwise hold up whoever needs that semaphore.
int OSV_DbgLinkLogPrint(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2)
{
    if (argv == nullptr || argc != 1u) {
        return 1;
    }
    const int wanted = OSV_Char2Uint(argv[0]);
    if (wanted < 0 || wanted > kMaxLogArg) {
        return 1;
    }
    std::unique_ptr<OsvDbgOut> out = NewOut(handle1, handle2);
    if (out == nullptr) {
        return 1;
    }
    // Tested before the semaphore and the record area are touched, as both belong to the log's
    // start-up.
    if (OSV_GetInitFlag() == 0u) {
        (void)OSV_DbgPrintHelp(out.get(), "g_ulOsvLogInitFlag err!\n");
        Finish(out);
        return 1;
    }
    // Each way out between here and the copy has to give the semaphore back, including the two
    // error returns.
    OsvSmP(OSV_GetLogSem());
    const uint32_t index = OSV_GetLogCnt();
    // The index is one past the newest record. Until the log is full it is also the number of
    // valid records; afterwards every slot is valid.
    const uint32_t count = OSV_IsLogFull() != 0u ? OSV_LOG_RECORD_NUM : index;
    // An index beyond the record area would start the printing outside the copy, so it is refused
    // together with an empty log.
    if (count == 0u || index > OSV_LOG_RECORD_NUM) {
        OsvSmV(OSV_GetLogSem());
        (void)OSV_DbgPrintHelp(out.get(), "Err: record is empty or logIndex is invalid!\n");
        Finish(out);
        return 1;
    }
    (void)OSV_DbgPrintHelp(out.get(), "print log %d/%u.\n", wanted, count);
    std::unique_ptr<OsvDebugLogRecord[]> copy(new (std::nothrow) OsvDebugLogRecord[count]);
    if (copy == nullptr) {
        OsvSmV(OSV_GetLogSem());
        Finish(out);
        return 1;
    }
    std::memcpy(copy.get(), OSV_GetVidLogPTR(), sizeof(OsvDebugLogRecord) * count);
    OsvSmV(OSV_GetLogSem());
    // A request for more than exists is cut to the count. With 5 records, both 0 and 9 print 5
    // lines.
    const uint32_t n = (wanted == 0 || static_cast<uint32_t>(wanted) > count) ? count : static_cast<uint32_t>(wanted);
    // Starts at the newest record and goes backwards. With 5 records in a log that isn't full,
    // index is 5 and a request for 3 prints slots 4, 3 and 2. In a full log with index 0 the
    // newest record is in the last slot.
    uint32_t slot = index == 0u ? count - 1u : index - 1u;
    for (uint32_t line = 1u; line <= n; ++line) {
        const OsvDebugLogRecord &r = copy[slot];
        (void)OSV_DbgPrintHelp(out.get(), "[%04d]: %-64s[%4d-%02d-%02d %02d:%02d:%02d.%03d][%04d]%-32s\n",
                               static_cast<int>(slot), r.szText, r.usYear, r.ucMonth, r.ucDay, r.ucHour, r.ucMinute,
                               r.ucSecond, r.usMillisecond, static_cast<int>(r.ulLine), r.szFunction);
        if (line < n && (line - 1u) % kPauseEvery == 0u) {
            OsvSleepMs(kPauseMs);
        }
        // Stepping back from slot 0 leads to the last slot. In a full log those are the older
        // records, written before the index wrapped.
        slot = slot == 0u ? count - 1u : slot - 1u;
    }
    Finish(out);
    return 0;
}

// Dumps all open nodes or one chosen node. Wrong arguments get the help text and still return 0;
// the return value 1 stands for missing memory or a null argument list.
int OSV_DbgDump(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2)
{
    std::unique_ptr<OsvDbgOut> out = NewOut(handle1, handle2);
    if (out == nullptr) {
        return 1;
    }
    if (argc == 0u) {
        DumpHelp(out.get());
        Finish(out);
        return 0;
    }
    // The early returns from here skip Finish. Nothing has been printed yet, so no text is lost,
    // and the smart pointer frees the collector.
    if (argv == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "pszArgv is null!");
        return 1;
    }
    std::unique_ptr<char[]> block(new (std::nothrow) char[kDumpBlockLen + 1u]);
    if (block == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "malloc failed!");
        return 1;
    }
    const int item = OSV_Char2Uint(argv[0]);
    if (item == 0 && argc == 1u) {
        (void)OSV_DbgPrintHelp(out.get(), "------------------------------- Dump Node Info "
                                          "Start-------------------------------\n");
        // The result of each node is ignored here: closed nodes and failed dumps leave no line.
        // The single-node form below reports both.
        for (uint32_t node = 0u; node < OSV_NODE_NUM; ++node) {
            (void)DumpOne(out.get(), node, block.get());
        }
        (void)OSV_DbgPrintHelp(out.get(), "------------------------------ Dump Node Info End "
                                          "-------------------------------\n");
    } else if (item == 1 && argc == 2u) {
        const int node = OSV_Char2Uint(argv[1]);
        // The failure value is tested before the cast, since a negative number would become a
        // large unsigned one.
        if (node < 0 || static_cast<uint32_t>(node) >= OSV_NODE_NUM) {
            DumpHelp(out.get());
        } else {
            (void)OSV_DbgPrintHelp(out.get(), "--------------------------------- Dump Node info "
                                              "----------------------------------\n");
            const int r = DumpOne(out.get(), static_cast<uint32_t>(node), block.get());
            if (r == 1) {
                (void)OSV_DbgPrintHelp(out.get(), "Node[%d] is not open \n", node);
            } else if (r == 2) {
                (void)OSV_DbgPrintHelp(out.get(), "OSV_DumpNode Node[%d] fail \n", node);
            }
        }
    } else {
        DumpHelp(out.get());
    }
    Finish(out);
    return 0;
}

namespace {

constexpr uint32_t kViPortNum = 109u;

// The link table of every input whose node is open, collected up to the accumulator's size.
void LinkPrint(OsvDbgOut *out)
{
    // Two buffers are needed because OSV_MakeLinkTable writes its text from the start of the one
    // it is given, while the collected text has to be kept.
    std::unique_ptr<char[]> collected(new (std::nothrow) char[OSV_DBG_OUT_LEN]);
    std::unique_ptr<char[]> table(new (std::nothrow) char[OSV_DBG_OUT_LEN]);
    if (collected == nullptr || table == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "malloc outputTmp failed!");
        return;
    }
    (void)std::snprintf(collected.get(), OSV_DBG_OUT_LEN, "%s",
                        "\n--------------------------------- Show Link begin --------------------------------------\n");
    for (uint32_t port = 0u; port < kViPortNum; ++port) {
        unsigned node = OSV_NODE_NUM;
        const OsvNodeProp *prop = nullptr;
        // The order of the tests matters: the record is looked up only after the port has given a
        // node, and bOpen is read only once the record is known to exist.
        if (OsvGetNodeIdxByVi(port, &node) != 0 || (prop = OsGetNodePropByIdx(node)) == nullptr || prop->bOpen == 0u) {
            continue;
        }
        // Success is 1 here, not 0. On failure the table buffer may hold the previous port's text,
        // so the fixed error line is used instead.
        const char *piece = OSV_MakeLinkTable(node, table.get(), OSV_DBG_OUT_LEN) == 1 ? table.get()
                                                                                       : "Query entity link error.\r\n";
        // A table that doesn't fit is left out whole and ends the collection. The earlier tables
        // are still sent.
        if (OSV_StrInsert(collected.get(), OSV_DBG_OUT_LEN, piece) != 0) {
            break;
        }
    }
    // The collected text can be nearly as large as the collector itself, so it is sent directly,
    // after anything still pending.
    if (out->used > 0) {
        SendAndReset(out);
    }
    OSV_DebugSendToClient(out->handle1, out->handle2, collected.get(),
                          static_cast<int32_t>(strnlen(collected.get(), OSV_DBG_OUT_LEN)));
}


// The parameter tables print copies taken under the configuration lock: a pass may be writing
// the records, and a debug command may wait it out.
struct ParamCopy {
    std::vector<tagOS_S_VI_PARAM> vi;
    std::vector<tagOS_S_VO_PARAM> vo;
};

// Fills both vectors from either the new or the old records, indexed by port. Returns false as
// soon as one record is missing; the copy is then incomplete and must not be printed.
bool CopyParams(bool isNew, ParamCopy *copy)
{
    // Both vectors get their full size before the lock is taken, so no memory is allocated for
    // them while a configuration pass waits.
    copy->vi.assign(OS_VI_PORT_NUM, tagOS_S_VI_PARAM{});
    copy->vo.assign(OS_VO_PORT_NUM, tagOS_S_VO_PARAM{});
    PortConfig &cfg = PortConfig::Instance();
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    for (uint32_t p = 0u; p < OS_VI_PORT_NUM; ++p) {
        const tagOS_S_VI_PARAM *r = isNew ? cfg.GetViNewParamByPort(p) : cfg.GetViOldParamByPort(p);
        if (r == nullptr) {
            return false;
        }
        copy->vi[p] = *r;
    }
    for (uint32_t p = 0u; p < OS_VO_PORT_NUM; ++p) {
        const tagOS_S_VO_PARAM *r = isNew ? cfg.GetVoNewParamByPort(p) : cfg.GetVoOldParamByPort(p);
        if (r == nullptr) {
            return false;
        }
        copy->vo[p] = *r;
    }
    return true;
}

// Returns the node index of an input port, or -1 when it has none. The tables print the -1, while
// ShowVioInfo uses it to skip the port.
int NodeOfVi(uint32_t port)
{
    unsigned node = 0u;
    return OsvGetNodeIdxByVi(port, &node) == 0 ? static_cast<int>(node) : -1;
}

int NodeOfVo(uint32_t port)
{
    unsigned node = 0u;
    return OsvGetNodeIdxByVo(port, &node) == 0 ? static_cast<int>(node) : -1;
}

// A name kept in a fixed field, printed only up to the field's end.
std::string Field(const char *text, size_t len)
{
    // strnlen stops at the field's length, so a name that fills its field without a terminator is
    // not read past its end.
    return std::string(text, strnlen(text, len));
}

const char *PlugText(const tagOS_S_VO_PARAM &vo)
{
    return vo.enStatus != 0u ? "  IN" : " OUT";
}

// Prints the input and output records of one generation, then, for the new one, the overlay,
// capture, mouse and related settings. Each row is a single print, so a row that can't be taken is
// missing as a whole.
void ShowViVoParams(OsvDbgOut *out, bool isNew)
{
    ParamCopy copy;
    if (!CopyParams(isNew, &copy)) {
        OSV_TRACE(OSV_TRACE_ERROR, "get param failed!");
        return;
    }
    (void)OSV_DbgPrintHelp(out, "\n------------------------------------- Show Vi %s Param "
                                "--------------------------------------------------\n",
                           isNew ? "New" : "Old");
    (void)OSV_DbgPrintHelp(out, "%s", " Vi Node ImgNo Enable Type Width Height I fps Pixel Mirror Flip Mode Format "
                                      "mipiLane Cpu Name\n");
    for (uint32_t p = 0u; p < OS_VI_PORT_NUM; ++p) {
        // Input port 16 has no row here or in ShowVioInfo, although CopyParams still reads its
        // record.
        if (p == 16u) {
            continue;
        }
        const tagOS_S_VI_PARAM &v = copy.vi[p];
        const BVM_VideoPixel &px = v.stFormat.stPixel;
        (void)OSV_DbgPrintHelp(out, "%3u %4d %5u %6u %4u %5u %6u %1u %3u %5u %6u %4u %4u %6u %8u %3u %s\n", p,
                               NodeOfVi(p), v.ulImgNo, v.bEnable, v.enViPortType, px.ulWidth, px.ulHeight,
                               px.bInterlace, px.ulFrameRate, px.enPixel, v.bMirror, v.ulExtra1, v.stFormat.enMode,
                               v.stFormat.enImgFormat, v.stFormat.ulMpLN, v.ulCpuId,
                               Field(v.szDeviceName, sizeof v.szDeviceName).c_str());
    }
    (void)OSV_DbgPrintHelp(out, "\n------------------------------------- Show Vo %s Param "
                                "--------------------------------------------------\n",
                           isNew ? "New" : "Old");
    (void)OSV_DbgPrintHelp(out, "%s", " Vo Node ImgNo Enable Type Width Height fps Pixel Mode Full UpEnc Magic Stack "
                                      "Gallery KSop Cpu Plug Name\n");
    for (uint32_t p = 0u; p < OS_VO_PORT_NUM; ++p) {
        // Output port 7 is left out in the same way, here and in ShowVioInfo.
        if (p == 7u) {
            continue;
        }
        const tagOS_S_VO_PARAM &v = copy.vo[p];
        (void)OSV_DbgPrintHelp(out, "%3u %4d %5u %6u %4u %5u %6u %3u %5u %4u %4u %5u %5u %5d %7u %4u %3u %4u%s\n", p,
                               NodeOfVo(p), v.ulImgNo, v.bEnable, v.enVoPortType, v.ulWidth, v.ulHeight,
                               v.ulFrameRate, v.enPixel, v.enMode, v.bFullScreen, v.bUpdateEnc, v.ulMagicNum,
                               static_cast<int>(v.lLayer), v.ulFollow, v.bVideoOnTop, v.ulCpuId, v.enStatus,
                               PlugText(v));
    }
    // The tables below don't depend on the old or new choice, so they are shown with the new
    // parameters only.
    if (!isNew) {
        return;
    }
    (void)OSV_DbgPrintHelp(out, "%s", "\n------------------------------------- Show Overlay Param "
                                      "--------------------------------------------------\n");
    (void)OSV_DbgPrintHelp(out, "%s", "Idx Vi Enable RfData RfPara Width Height RectL RectT RectR RectB OverlayCfgCnt "
                                      "   configTime\n");
    char when[OSV_OVERLAY_TIME_LEN];
    // Time and count are fetched once before the loop, so every overlay row shows the same pair.
    OSV_GetOverlayCfgTime(when, sizeof when);
    const uint32_t count = OSV_GetOverlayCfgCnt();
    for (uint32_t i = 0u; i < OSV_OVERLAY_SLOT_NUM; ++i) {
        const OsvOverlayParam o = OsvCopyOverlayParam(i);
        // Slot 0 is printed even when it is disabled, so the table has at least one row; other
        // slots appear only when enabled.
        if (i != 0u && o.enable == 0u) {
            continue;
        }
        (void)OSV_DbgPrintHelp(out, "%3u %2u %6u %6u %6u %5u %6u %5u %5u %5u %5u %13u %s\n", i, OsvGetOverlayVi(),
                               o.enable, o.refreshData, o.refreshParam, o.w, o.h, o.L, o.T, o.R, o.B, count, when);
    }
    (void)OSV_DbgPrintHelp(out, "%s", "\n------------------------------------- Show CapMov Param "
                                      "--------------------------------------------------\n");
    (void)OSV_DbgPrintHelp(out, "%s", "Idx MovType MovSpeed\n");
    for (uint32_t i = 0u; i < OSV_CAP_MOV_NUM; ++i) {
        const OsvCapMovParam *m = OsvGetCapMovParamByIdx(i);
        (void)OSV_DbgPrintHelp(out, "%3u %7u %8u\n", i, m->MovType, m->MovSpeed);
    }
    const OsvRollMidCapParam *r = OsvGetRollMidCapParam();
    (void)OSV_DbgPrintHelp(out, "%s", "\n------------------------------------- Show RollMidCap Param "
                                      "--------------------------------------------------\n");
    (void)OSV_DbgPrintHelp(out, "%s", "Run NewCap MovSpeed Rf1 Rf2 Rf3 Width Height RectL RectT RectR RectB\n");
    (void)OSV_DbgPrintHelp(out, "%3u %6u %8u %3u %3u %3u %5u %6u %5u %5u %5u %5u\n", r->Run, r->NewCap, r->MovSpeed,
                           r->Rf1, r->Rf2, r->Rf3, r->Width, r->Height, r->RectL, r->RectT, r->RectR, r->RectB);
    for (uint32_t i = 0u; i < 3u; ++i) {
        (void)OSV_DbgPrintHelp(out, "srcAddr[%u]: %s\n", i, Field(r->srcAddr[i], sizeof r->srcAddr[i]).c_str());
    }
    (void)OSV_DbgPrintHelp(out, "%s", "\n------------------------------------- Show Mouse Param "
                                      "--------------------------------------------------\n");
    (void)OSV_DbgPrintHelp(out, "%s", "Idx Show VoChn VpssW VpssH  VoW  VoH\n");
    OsvMouseCfg mouse;
    // The semaphore covers only the copy of the structure. Printing from the copy keeps slow
    // sending out of the locked part.
    OsvSmP(OsvGetMouseSem());
    mouse = *OSV_GetMouseCfg();
    OsvSmV(OsvGetMouseSem());
    for (uint32_t i = 0u; i < OSV_MOUSE_NUM; ++i) {
        (void)OSV_DbgPrintHelp(out, "%3u %4u %5u %5u %5u %4u %4u\n", i, mouse.show[i], mouse.voChn[i],
                               mouse.vpssW[i], mouse.vpssH[i], mouse.voW[i], mouse.voH[i]);
    }
}

// Prints one row for each sub-picture of each output, with the source port's name taken from the
// same copy of the records.
void ShowSubImgs(OsvDbgOut *out, bool isNew)
{
    ParamCopy copy;
    if (!CopyParams(isNew, &copy)) {
        OSV_TRACE(OSV_TRACE_ERROR, "get param failed!");
        return;
    }
    (void)OSV_DbgPrintHelp(out, "\n------------------------------------- Show vo %s sub img "
                                "--------------------------------------------------\n",
                           isNew ? "new" : "old");
    (void)OSV_DbgPrintHelp(out, "%s%s",
                           " Vi         Name Img SrcL SrcT SrcR SrcB Full DstL DstT DstR DstB Jit  Layer Vo Id    W    H "
                           "fps Stack Img KSop Plug Name",
                           isNew ? " Frz\n" : "\n");
    for (uint32_t p = 0u; p < OS_VO_PORT_NUM; ++p) {
        const tagOS_S_VO_PARAM &v = copy.vo[p];
        // The stored number is limited to the array's size, because it controls the index into
        // astSubImg.
        const uint32_t subs = v.ulSubPicNum < OS_MAX_SUB_IMG_NUM ? v.ulSubPicNum : OS_MAX_SUB_IMG_NUM;
        for (uint32_t i = 0u; i < subs; ++i) {
            const tagOS_S_SUB_IMG &s = v.astSubImg[i];
            // The source port comes from the record and may lie outside the table. It is checked
            // before it indexes the copy, and such a row gets a dashed name.
            const std::string name = s.ulViPort < OS_VI_PORT_NUM
                                         ? Field(copy.vi[s.ulViPort].szDeviceName, sizeof copy.vi[0].szDeviceName)
                                         : std::string("----");
            (void)OSV_DbgPrintHelp(out,
                                   "%3u %12.12s %3u %4u %4u %4u %4u %4u %4d %4d %4d %4d %3u %6u %2u %2u %4u %4u %3u "
                                   "%5d %3u %4u %4u%s",
                                   s.ulViPort, name.c_str(), s.ulSrcImg, s.stSrcRect.ulLeft, s.stSrcRect.ulTop,
                                   s.stSrcRect.ulRight, s.stSrcRect.ulBottom, s.bFullScreen, s.stDstRect.lLeft,
                                   s.stDstRect.lTop, s.stDstRect.lRight, s.stDstRect.lBottom, s.enProcessType,
                                   s.ulLayer, p, i, v.ulWidth, v.ulHeight, v.ulFrameRate, static_cast<int>(v.lLayer),
                                   v.ulImgNo, v.bVideoOnTop, v.enStatus, PlugText(v));
            // The freeze column belongs to the new table only. This branch has to match the end of
            // the heading above, or rows and titles drift apart.
            if (isNew) {
                (void)OSV_DbgPrintHelp(out, " %3u\n", s.bFreeze);
            } else {
                (void)OSV_DbgPrintHelp(out, "%s", "\n");
            }
        }
    }
}

// The node records copied under the configuration lock, which the pass holds while it changes them.
std::vector<OsvNodeProp> CopyNodes()
{
    // The position in the vector is the node index. An index without a record keeps its zeroed
    // entry, so its bOpen is 0 and it is treated as closed.
    std::vector<OsvNodeProp> nodes(OSV_NODE_NUM);
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    for (unsigned n = 0u; n < OSV_NODE_NUM; ++n) {
        const OsvNodeProp *p = OsGetNodePropByIdx(n);
        if (p != nullptr) {
            nodes[n] = *p;
        }
    }
    return nodes;
}

std::string NodeName(const OsvNodeProp &p)
{
    return Field(p.szName, sizeof p.szName);
}

// Prints the open nodes in the half-open range from begin to end. The first column numbers the
// printed rows and the second is the node index.
void PrintNodeRows(OsvDbgOut *out, const std::vector<OsvNodeProp> &nodes, uint32_t begin, uint32_t end)
{
    // A bad range is reported, and the listing then runs from begin to the last node. The new end
    // keeps the index inside the vector.
    if (begin >= end || end > OSV_NODE_NUM) {
        OSV_TRACE(OSV_TRACE_ERROR, "param error begin[%u] end[%u]!", begin, end);
        end = OSV_NODE_NUM;
    }
    (void)OSV_DbgPrintHelp(out, "%s", "Id enNode  Open Update  Bind UnBind beBind beUnBind Close Type Link pNum cNum    W "
                                      "   H fps  F SCfgCnt Name\n");
    uint32_t id = 0u;
    for (uint32_t n = begin; n < end; ++n) {
        const OsvNodeProp &p = nodes[n];
        if (p.bOpen == 0u) {
            continue;
        }
        (void)OSV_DbgPrintHelp(out, "%2u %6u %5u %6u %5u %6u %6u %8u %5u %4u %4u %4u %4u %4u %4u %3u %2u %7u %s\n",
                               id, n, p.openNum, p.ulUpdateNum, p.childBindNum, p.childUnBindNum, p.parentBindNum,
                               p.parentUnBindNum, p.closeNum, p.enNodeType, p.bLink, p.parentNum, p.childNum,
                               p.stCurProp.ulWidth, p.stCurProp.ulHeight, p.stCurProp.ulFrameRate, p.stCurProp.bFreeze,
                               p.aulExtra[0], NodeName(p).c_str());
        ++id;
    }
}

// Sets the real state of the ports, read from their nodes, beside the requested new parameters.
// Parameters and nodes are copied under two separate holds of the lock, so a pass between them can
// show up as a difference.
void ShowVioInfo(OsvDbgOut *out)
{
    ParamCopy copy;
    if (!CopyParams(true, &copy)) {
        OSV_TRACE(OSV_TRACE_ERROR, "get param failed!");
        return;
    }
    const std::vector<OsvNodeProp> nodes = CopyNodes();
    (void)OSV_DbgPrintHelp(out, "%s", "\n------------------------------------- Show Vi prop "
                                      "--------------------------------------------------\n");
    (void)OSV_DbgPrintHelp(out, "%s", " Vi Node ImgNo CamId  fmt bOpen Pixel Mode Width Height I fps Sfps RectL RectT "
                                      "RectR RectB Name\n");
    for (uint32_t port = 0u; port < OS_VI_PORT_NUM; ++port) {
        const int node = NodeOfVi(port);
        // The negative node must be skipped before the cast below, where it would become a huge
        // index.
        if (port == 16u || node < 0) {
            continue;
        }
        const OsvNodeProp &p = nodes[static_cast<unsigned>(node)];
        const OsvNodePortProp &c = p.stCurProp;
        const tagOS_S_VI_PARAM &v = copy.vi[port];
        (void)OSV_DbgPrintHelp(out, "%3u %4d %5u %5u %4u %5u %5u %4u %5u %6u %1u %3u %4u %5u %5u %5u %5u %s\n", port,
                               node, p.ulImgNo, v.ulTaskId, c.ulFormat, p.bOpen, c.enPixel, v.stFormat.enMode,
                               c.ulWidth, c.ulHeight, c.ulScanWord & 1u, c.ulFrameRate,
                               v.stFormat.stPixel.ulFrameRate, c.aulDstRect[0], c.aulDstRect[1], c.aulDstRect[2],
                               c.aulDstRect[3], NodeName(p).c_str());
    }
    (void)OSV_DbgPrintHelp(out, "%s", "\n------------------------------------- Show Vo prop "
                                      "--------------------------------------------------\n");
    (void)OSV_DbgPrintHelp(out, "%s", " Vo Node ImgNo Layerstack fmt bOpen Pixel Mode Width Height fps RectL RectT RectR "
                                      "RectB Name\n");
    for (uint32_t port = 0u; port < OS_VO_PORT_NUM; ++port) {
        const int node = NodeOfVo(port);
        if (port == 7u || node < 0) {
            continue;
        }
        const OsvNodeProp &p = nodes[static_cast<unsigned>(node)];
        const OsvNodePortProp &c = p.stCurProp;
        (void)OSV_DbgPrintHelp(out, "%3u %4d %5u %10d %3u %5u %5u %4u %5u %6u %3u %5u %5u %5u %5u %s\n", port, node,
                               p.ulImgNo, static_cast<int>(c.lLayer), c.ulFormat, p.bOpen, c.enPixel,
                               copy.vo[port].enMode, c.ulWidth, c.ulHeight, c.ulFrameRate, c.aulDstRect[0],
                               c.aulDstRect[1], c.aulDstRect[2], c.aulDstRect[3], NodeName(p).c_str());
    }
    (void)OSV_DbgPrintHelp(out, "%s", "\n------------------------------------- Show Opened Node "
                                      "--------------------------------------------------\n");
    PrintNodeRows(out, nodes, 0u, OSV_NODE_NUM);
}

// The output-channel nodes: the fixed ranges always, the others only when open.
void ShowSurface(OsvDbgOut *out)
{
    const std::vector<OsvNodeProp> nodes = CopyNodes();
    (void)OSV_DbgPrintHelp(out, "%s", "----------------------------------- Show VoChn Node"
                                      "------------------------------------------------\n");
    (void)OSV_DbgPrintHelp(out, "%s", "Idx Node DstL DstT DstR DstB Width Height Vi       ViName SrcImg Vo Idx SfLayer "
                                      "Open Link Name\n");
    uint32_t idx = 0u;
    for (unsigned n = 837u; n <= 965u; ++n) {
        // An index without a record is skipped here, since its copied entry is just zeros and
        // would print as a closed node.
        if (OsGetNodePropByIdx(n) == nullptr) {
            OSV_DLOG("OS_SfPrint nodeProp NULL");
            continue;
        }
        const OsvNodeProp &p = nodes[n];
        // Nodes 837 to 876 and 902 to 941 are listed even when closed, 40 in each range. Nodes 877
        // to 901 and 942 to 965 need to be open.
        const bool always = (n <= 876u) || (n >= 902u && n <= 941u);
        if (!always && p.bOpen == 0u) {
            continue;
        }
        const OsvNodePortProp &c = p.stCurProp;
        std::string viName = "----";
        // The port number is checked before the lookup, and a port without a node gives -1. In
        // both cases the dashed name stays.
        const int viNode = c.ulViPort < OS_VI_PORT_NUM ? NodeOfVi(c.ulViPort) : -1;
        if (viNode >= 0) {
            viName = NodeName(nodes[static_cast<unsigned>(viNode)]);
        }
        (void)OSV_DbgPrintHelp(out, "%3u %4u %4u %4u %4u %4u %5u %6u %3u %12.12s %6u %2u %3u %7d %4u %4u %s\n", idx, n,
                               c.aulDstRect[0], c.aulDstRect[1], c.aulDstRect[2], c.aulDstRect[3], c.ulWidth,
                               c.ulHeight, c.ulViPort, viName.c_str(), c.ulSrcImg, c.ulVoPort, c.ulSubLayer,
                               static_cast<int>(c.lLayer), p.bOpen, p.bLink, NodeName(p).c_str());
        ++idx;
    }
}
}  // namespace

// Chooses one table by its number. A number that isn't known, or one with extra arguments, gets
// the help text and returns 0; an argument that isn't a number returns 1 with no text to the
// client.
int OSV_DbgShow(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2)
{
    std::unique_ptr<OsvDbgOut> out = NewOut(handle1, handle2);
    if (out == nullptr) {
        return 1;
    }
    if (argc == 0u) {
        ShowHelp(out.get());
        Finish(out);
        return 0;
    }
    if (argv == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "pszArgv is null!");
        return 1;
    }
    const int item = OSV_Char2Uint(argv[0]);
    if (item == OSV_CHAR2UINT_FAIL) {
        OSV_TRACE(OSV_TRACE_ERROR, "osv debug show, Char2Uint failed!");
        return 1;
    }
    // Every item takes exactly its own number.
    if (item == 1 && argc == 1u) {
        LinkPrint(out.get());
    } else if (item == 4 && argc == 1u) {
        ShowDieWhere(out.get());
    } else if (item == 2 && argc == 1u) {
        ShowVioInfo(out.get());
    } else if (item == 9 && argc == 1u) {
        ShowSurface(out.get());
    } else if ((item == 5 || item == 6) && argc == 1u) {
        // Items 5 and 6 share one function, as do 7 and 8; the even number of each pair selects
        // the new parameters.
        ShowViVoParams(out.get(), item == 6);
    } else if ((item == 7 || item == 8) && argc == 1u) {
        ShowSubImgs(out.get(), item == 8);
    } else {
        ShowHelp(out.get());
    }
    Finish(out);
    return 0;
}

// Sets the trace level by word, in upper or lower case, and passes it on to the vlink side. An
// unknown word changes nothing, gets the usage text and returns 1.
int OSV_SetTraceLevel(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2)
{
    if (argv == nullptr || argc != 1u || argv[0] == nullptr) {
        return TraceFailed();
    }
    std::unique_ptr<OsvDbgOut> out = NewOut(handle1, handle2);
    if (out == nullptr) {
        return TraceFailed();
    }
    for (const TraceWord &w : kTraceWords) {
        if (strcasecmp(argv[0], w.word) != 0) {
            continue;
        }
        g_traceLevel.store(w.level);
        (void)OSV_DbgPrintHelp(out.get(), "%s", w.reply);
        // The layer's own level is already stored at this point. A failure on the vlink side is
        // reported to the client but neither undoes it nor changes the return value.
        if (OsvVlink::VyraVideoSetTraceLevel(static_cast<unsigned char>(w.level)) == 0) {
            (void)OSV_DbgPrintHelp(out.get(), "vlink set trace[%d] ok\n", static_cast<int>(w.level));
        } else {
            (void)OSV_DbgPrintHelp(out.get(), "vlink set trace[%d] fail\n", static_cast<int>(w.level));
        }
        char lower[16] = {};
        // Turns the table's word into lower case for the log, so 'D' becomes 'd'. The bound i + 1
        // leaves the last byte as terminator. The logged word comes from the table and not from
        // the typed text.
        for (size_t i = 0; i + 1 < sizeof lower && w.word[i] != '\0'; ++i) {
            lower[i] = static_cast<char>(w.word[i] - 'A' + 'a');
        }
        OSV_MODULE_LOG(kModuleSource, 3, "Command executed successfully: osv trace %s", lower);
        Finish(out);
        return 0;
    }
    (void)OSV_DbgPrintHelp(out.get(), "example:\nosv trace error|warning|info|detail|all|off\n");
    Finish(out);
    return TraceFailed();
}

void OsvRegDebugCommands()
{
    // Static storage keeps both tables valid after this function returns, whether or not the
    // registration keeps pointers to them.
    static VyraOmSshCmdEntry entries[4];
    static VyraOmSshModule module;
    // Clearing first means that a repeated call builds the tables from a known state, and that
    // fields not set below are zero.
    std::memset(entries, 0, sizeof entries);
    std::memset(&module, 0, sizeof module);
    (void)std::snprintf(module.szModuleName, sizeof module.szModuleName, "%s", "osv");
    (void)std::snprintf(module.szModuleHelp, sizeof module.szModuleHelp, "%s", "osv debug");
    struct Cmd {
        const char *name;
        const char *help;
        VyraOmSshCmdHandler handler;
    };
    const Cmd cmds[] = {{"logprint", kLogPrintHelp, OSV_DbgLinkLogPrint},
                        {"dump", kDumpHelp, OSV_DbgDump},
                        {"show", kShowHelp, OSV_DbgShow},
                        {"trace", kTraceHelp, OSV_SetTraceLevel}};
    // The 4 has to agree with the size of entries, the rows of cmds, module.cmdCount and the count
    // in the registration call. A new command needs all of them changed.
    for (size_t i = 0; i < 4u; ++i) {
        entries[i].cmdType = 1u;
        (void)std::snprintf(entries[i].cmdName, sizeof entries[i].cmdName, "%s", cmds[i].name);
        (void)std::snprintf(entries[i].cmdHelp, sizeof entries[i].cmdHelp, "%s", cmds[i].help);
        entries[i].handler = cmds[i].handler;
        // Two is the most that any of the four commands uses: "dump 1 <enum>". The handlers still
        // check their own argument count.
        entries[i].paramMax = 2u;
    }
    module.cmdCount = 4u;
    (void)VyraVideoLogSshRegisterCmd(entries, &module, 4u, 1u);
}
