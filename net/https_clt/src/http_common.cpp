// Small helpers of the whole client: the handle table, text helpers, the line and hex helpers
// and the library's logging.
#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <openssl/crypto.h>

#include "http_internal.h"
#include "vyra_om_log_client.h"
#include "vyra_os_thread.h"

namespace {

// One entry of the handle table. A null session marks it free. generation outlives the session, so
// that a handle from an earlier use of the entry can be told from the present one. thread has a
// meaning only while hasThread is true.
struct InstSlot {
    void *session;
    uint16_t generation;
    bool hasThread;
    pthread_t thread;
    uint32_t type;
};

// Guards all of g_inst. It is not recursive, so code that runs under it must not call back into
// the handle functions.
std::mutex g_instMutex;
InstSlot g_inst[HTTPINST_MAX];

// Stays 0 until CastCtrlLogInit succeeds; CastModuleLog takes 0 as "no log to write to".
std::atomic<uint16_t> g_logId{0};
std::atomic<HttpLogTapSeam> g_logTap{nullptr};

// A handle holds the slot index in its upper 16 bits and the generation in its lower 16.
uint32_t SlotOf(uint32_t handle) { return handle >> 16; }

} // namespace

// ---- Text helpers ------------------------------------------------------------------------------

void HttpFreeText(char *&text)
{
    // The text must come from malloc or calloc, as those of HttpDup do. Nulling the caller's
    // pointer makes a second call harmless.
    std::free(text);
    text = nullptr;
}

// Overwrites the characters but keeps the length, so the string is not empty afterwards.
void HttpWipeString(std::string &text)
{
    if (!text.empty()) {
        OPENSSL_cleanse(&text[0], text.size());
    }
}

void HttpWipeText(char *&text)
{
    if (text != nullptr) {
        // Clears up to the first NUL; bytes behind it are not reached.
        OPENSSL_cleanse(text, std::strlen(text));
    }
    HttpFreeText(text);
}

// Copies exactly n bytes, NULs included, and adds a closing NUL. text must have n readable bytes.
// Returns null when memory runs out.
char *HttpDupN(const char *text, size_t n)
{
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

char *HttpDup(const char *text) { return text == nullptr ? nullptr : HttpDupN(text, std::strlen(text)); }

bool HttpStartsWithNoCase(const uint8_t *text, uint32_t length, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    // Must come before the comparison, which looks at n characters of a text that need not end in
    // a NUL.
    if (length < n) {
        return false;
    }
    return HttpSameNoCase(text, prefix, n);
}

bool HttpStartsWithNoCase(const char *text, const char *prefix)
{
    return text != nullptr &&
           HttpStartsWithNoCase(reinterpret_cast<const uint8_t *>(text), static_cast<uint32_t>(std::strlen(text)),
                                prefix);
}

extern "C" {

// ---- Handle table --------------------------------------------------------------------------------

uint32_t HTTPINST_CreateHandle(void *session, uint32_t type)
{
    if (session == nullptr || type > 3) {
        return HTTPINST_INVALID;
    }
    std::lock_guard<std::mutex> lock(g_instMutex);
    // Takes the first free slot. Its first use in slot 3 raises the generation from 0 to 1 and
    // gives the handle 0x00030001; the next session in that slot gets 0x00030002. After 65535 the
    // generation wraps to 0.
    for (uint32_t i = 0; i < HTTPINST_MAX; ++i) {
        InstSlot &slot = g_inst[i];
        if (slot.session == nullptr) {
            slot.session = session;
            slot.generation = static_cast<uint16_t>(slot.generation + 1);
            slot.hasThread = false;
            slot.type = type;
            return (i << 16) | slot.generation;
        }
    }
    return HTTPINST_INVALID;
}

void HTTPINST_DestroyHandle(uint32_t handle)
{
    const uint32_t i = SlotOf(handle);
    if (i >= HTTPINST_MAX) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_instMutex);
    g_inst[i].session = nullptr;
    g_inst[i].hasThread = false;
    // One above the highest type CreateHandle accepts, so a released slot matches no real type.
    // generation is kept for the next CreateHandle to count on from.
    g_inst[i].type = 4;
}

uint32_t HTTPINST_CheckHandle(uint32_t handle)
{
    // Keeps the slot index at or below 0x1FF before it is used on the table.
    if (handle > 0x1FFFFFFu) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_instMutex);
    const InstSlot &slot = g_inst[SlotOf(handle)];
    return (slot.session != nullptr && slot.generation == (handle & 0xFFFFu)) ? 1u : 0u;
}

// Looks at the slot alone and does not compare the generation; HttpInstHold is the lookup that
// does.
void *HTTPINST_GetArg(uint32_t handle)
{
    const uint32_t i = SlotOf(handle);
    if (i >= HTTPINST_MAX) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_instMutex);
    return g_inst[i].session;
}

} // extern "C"

void *HttpInstHold(uint32_t handle, void (*hold)(void *))
{
    if (handle > 0x1FFFFFFu) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_instMutex);
    const InstSlot &slot = g_inst[SlotOf(handle)];
    if (slot.session == nullptr || slot.generation != (handle & 0xFFFFu)) {
        return nullptr;
    }
    // Called under the lock, so the slot cannot be released between the check and the hold. hold
    // must be short and must not use the handle table, or it would block on g_instMutex.
    hold(slot.session);
    return slot.session;
}

extern "C" {

uint32_t HTTPINST_ThreadStart(uint32_t handle, HttpInstThreadEntry entry)
{
    const uint32_t i = SlotOf(handle);
    if (i >= HTTPINST_MAX || entry == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(g_instMutex);
    pthread_t thread;
    // The thread is created under the lock and its id stored before the lock is released. A new
    // thread that asks the handle table for something waits until then.
    if (g_inst[i].session == nullptr || OsPthreadCreate(&thread, nullptr, entry, g_inst[i].session) != 0) {
        return VQSP_E_ERR_HTTP_THREAD;
    }
    g_inst[i].thread = thread;
    g_inst[i].hasThread = true;
    return 0;
}

// Joins the thread of a slot, or returns at once if there is none.
void HTTPINST_WaitThreadStop(uint32_t handle)
{
    const uint32_t i = SlotOf(handle);
    if (i >= HTTPINST_MAX) {
        return;
    }
    pthread_t thread;
    {
        std::lock_guard<std::mutex> lock(g_instMutex);
        if (!g_inst[i].hasThread) {
            return;
        }
        thread = g_inst[i].thread;
        // Cleared together with taking the id, so that of two callers just one joins. The join
        // itself runs outside the lock, since the ending thread may need the table and would
        // otherwise wait forever.
        g_inst[i].hasThread = false;
    }
    (void)OsPthreadJoin(thread, nullptr);
}

// ---- Line and hex helpers -------------------------------------------------------------------------

int32_t HTTP_HexStrToInteger(const char *text, uint32_t maxLength)
{
    // Empty text is an error, not zero. The loop below also gives up with -1 at the first
    // character that is no hex digit, so "1A" gives 26 and "1A " gives -1 unless maxLength stops
    // it at 2.
    if (text == nullptr || text[0] == '\0') {
        return -1;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < maxLength && text[i] != '\0'; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return -1;
        }
        value = (value << 4) | digit;
    }
    return static_cast<int32_t>(value);
}

// Length of the word at cursor: it ends at a blank, a line break or the closing NUL, but not at a
// tab. Null gives 0.
uint32_t HTTP_GetStrLength(const char *cursor)
{
    uint32_t n = 0;
    while (cursor != nullptr && cursor[n] != '\0' && cursor[n] != '\r' && cursor[n] != '\n' && cursor[n] != ' ') {
        ++n;
    }
    return n;
}

uint32_t HTTP_GetLineLength(const char *text)
{
    uint32_t n = 0;
    while (text != nullptr && text[n] != '\0' && text[n] != '\r' && text[n] != '\n') {
        ++n;
    }
    return n;
}

// Steps over one line end: CR, LF, CR LF or LF CR. Two LFs count as two line ends, so an empty
// line is not lost. At the end of the text the result points to the closing NUL.
const char *HTTP_GetNextLine(const char *cursor)
{
    if (cursor == nullptr) {
        return nullptr;
    }
    cursor += HTTP_GetLineLength(cursor);
    if (*cursor == '\r') {
        ++cursor;
        if (*cursor == '\n') {
            ++cursor;
        }
    } else if (*cursor == '\n') {
        ++cursor;
        if (*cursor == '\r') {
            ++cursor;
        }
    }
    return cursor;
}

// Writes two lower-case digits a byte, high half first: 0xA7 becomes "a7". out needs room for 2 *
// count characters and for the NUL, which goes to index terminator.
void httpCvtHex(const uint8_t *bytes, char *out, uint32_t count, uint32_t terminator)
{
    static const char kDigits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    out[terminator] = '\0';
}

uint32_t HTTP_AuthCopy(HttpAuthPair *destination, const HttpAuthPair *source)
{
    // strnlen stops at the array size, so an array without a closing NUL is measured without
    // reading past it. Nothing is copied if either text is too long.
    if (destination == nullptr || source == nullptr ||
        strnlen(source->user, sizeof source->user) > HTTP_AUTH_TEXT_MAX ||
        strnlen(source->password, sizeof source->password) > HTTP_AUTH_TEXT_MAX) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    std::memcpy(destination, source, sizeof *destination);
    return 0;
}

void HTTP_STAT(uint32_t, ...) {}

// ---- Logging ----------------------------------------------------------------------------------

uint32_t CastCtrlLogInit(const char *name, const char *fileName)
{
    if (name == nullptr || fileName == nullptr) {
        return 1;
    }
    if (VyraOmLogClientInit(name, static_cast<uint32_t>(std::strlen(name))) != 0) {
        return 1;
    }
    CreateLogConfig config{};
    config.maxSize = 512;
    config.fileNum = 9;
    config.fileSize = 10485760;
    std::snprintf(config.name, sizeof config.name, "%s", fileName);
    uint16_t id = 0;
    if (VyraOmLogCreateLog(&config, &id) != 0) {
        return 1;
    }
    // Published only after both steps have succeeded, so a failed call leaves the earlier id in
    // use.
    g_logId.store(id);
    return 0;
}

uint32_t CastLogInit(const char *name) { return CastCtrlLogInit(name, "DataProjection.log"); }

// Formats once into a fixed buffer, cutting the message at 399 characters, then gives it to the
// tap, if one is set, and to the log, if one is open.
void CastModuleLog(uint8_t level, const char *file, uint8_t fileLen, uint32_t line, const char *format, ...)
{
    char text[400];
    va_list ap;
    va_start(ap, format);
    if (std::vsnprintf(text, sizeof text, format, ap) < 0) {
        text[0] = '\0';
    }
    va_end(ap);
    HttpLogTapSeam tap = g_logTap.load();
    if (tap != nullptr) {
        tap(level, text);
    }
    const uint16_t id = g_logId.load();
    if (id != 0) {
        // Passed through "%s" because the finished text may contain percent signs, which must not
        // be read as a format again.
        VyraOmLogModuleLogRecord(level, id, file, fileLen, line, "%s", text);
    }
}

void CastLogWrite(uint32_t level, const char *module, const char *function, uint32_t line, const char *format, ...)
{
    static const char *const kLevels[] = {"crit", "error", "warning", "info", "debug"};
    // Keeps level inside the five names of kLevels.
    if (level > 4) {
        return;
    }
    char text[256];
    va_list ap;
    va_start(ap, format);
    if (std::vsnprintf(text, sizeof text, format, ap) < 0) {
        text[0] = '\0';
    }
    va_end(ap);
    std::printf("[%-12s][%-6s][%-4d][%s]%s\r\n", module != nullptr ? module : "", kLevels[level],
                static_cast<int>(line), function != nullptr ? function : "", text);
}

} // extern "C"

void HttpLogSetTapForTest(HttpLogTapSeam tap) { g_logTap.store(tap); }
