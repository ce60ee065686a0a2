// A oneVPL parameter block that owns its extension buffers: a buffer of a kind on request, and a
// deep copy of a whole block (buffers included) from the adapter library's default blocks. Every
// failure is raised as an mfxError; MfxErrorToStatus turns one back into its status so that none
// crosses a C boundary.
#ifndef H264HE_EXT_BUF_HOLDER_H
#define H264HE_EXT_BUF_HOLDER_H

#include <vpl/mfxbrc.h>
#include <vpl/mfxstructures.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

class mfxError : public std::runtime_error {
public:
    mfxError(mfxStatus status, const std::string &message) : std::runtime_error(message), m_status(status) {}
    mfxStatus Status() const { return m_status; }

private:
    mfxStatus m_status;
};

/* The kinds a deep copy may carry. */
bool ExtBufCopyAllowed(mfxU32 id);
/* The four characters of an id in memory order. */
std::string ExtBufIdText(mfxU32 id);
/* The first non-null buffer of the first count entries whose id matches; null when none. */
mfxExtBuffer *JbxGetExtBuffer(mfxExtBuffer **list, mfxU32 count, mfxU32 id);

template <typename T>
class ExtBufHolder : public T {
public:
    ExtBufHolder() : T() {}
    ExtBufHolder(const ExtBufHolder &other) : T() { *this = static_cast<const T &>(other); }
    ~ExtBufHolder() { Clear(); }

    ExtBufHolder &operator=(const ExtBufHolder &other)
    {
        if (this != &other) {
            *this = static_cast<const T &>(other);
        }
        return *this;
    }

    /* Copies the block, then its extension buffers, deeply, in order. */
    ExtBufHolder &operator=(const T &source)
    {
        mfxExtBuffer **src = source.ExtParam;
        const mfxU16 count = source.NumExtParam;
        static_cast<T &>(*this) = source;
        this->ExtParam = nullptr;
        this->NumExtParam = 0;
        Clear();
        for (mfxU16 i = 0; src != nullptr && i < count; ++i) {
            const mfxExtBuffer *b = src[i];
            if (b == nullptr) {
                throw mfxError(MFX_ERR_NULL_PTR, "Null pointer attached to source ExtParam");
            }
            if (!ExtBufCopyAllowed(b->BufferId)) {
                throw mfxError(MFX_ERR_UNDEFINED_BEHAVIOR,
                               "Deep copy of '" + ExtBufIdText(b->BufferId) + "' extBuffer is not allowed");
            }
            mfxExtBuffer *held = AddExtBuffer(b->BufferId, b->BufferSz);
            if (held->BufferSz < b->BufferSz) {
                throw mfxError(MFX_ERR_UNDEFINED_BEHAVIOR, "memcpy_s failed");
            }
            std::memcpy(held, b, b->BufferSz);
            held->BufferSz = static_cast<mfxU32>(SizeOf(held));
        }
        return *this;
    }

    /* The held buffer of that id, or a new zero-filled one of size bytes. */
    mfxExtBuffer *AddExtBuffer(mfxU32 id, mfxU32 size)
    {
        if (id == 0 || size < sizeof(mfxExtBuffer)) {
            throw mfxError(MFX_ERR_NULL_PTR, "AddExtBuffer: wrong size or id!");
        }
        if (mfxExtBuffer *held = JbxGetExtBuffer(m_buffers.data(), static_cast<mfxU32>(m_buffers.size()), id)) {
            return held;
        }
        auto *b = static_cast<mfxExtBuffer *>(std::calloc(1, size));
        if (b == nullptr) {
            throw mfxError(MFX_ERR_MEMORY_ALLOC, "AddExtBuffer: no memory");
        }
        b->BufferId = id;
        b->BufferSz = size;
        m_buffers.push_back(b);
        m_sizes.push_back(size);
        Sync();
        return b;
    }

    template <typename B>
    B *AddExtBuffer(mfxU32 id)
    {
        return reinterpret_cast<B *>(AddExtBuffer(id, sizeof(B)));
    }

    /* Frees the buffer of that id, if held. */
    void RemoveExtBuffer(mfxU32 id)
    {
        for (size_t i = 0; i < m_buffers.size(); ++i) {
            if (m_buffers[i]->BufferId == id) {
                std::free(m_buffers[i]);
                m_buffers.erase(m_buffers.begin() + static_cast<std::ptrdiff_t>(i));
                m_sizes.erase(m_sizes.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        Sync();
    }

    mfxExtBuffer *GetExtBuffer(mfxU32 id) const
    {
        return JbxGetExtBuffer(this->ExtParam, this->NumExtParam, id);
    }

private:
    void Clear()
    {
        for (mfxExtBuffer *b : m_buffers) {
            std::free(b);
        }
        m_buffers.clear();
        m_sizes.clear();
        Sync();
    }
    void Sync()
    {
        this->ExtParam = m_buffers.empty() ? nullptr : m_buffers.data();
        this->NumExtParam = static_cast<mfxU16>(m_buffers.size());
    }
    size_t SizeOf(const mfxExtBuffer *b) const
    {
        for (size_t i = 0; i < m_buffers.size(); ++i) {
            if (m_buffers[i] == b) {
                return m_sizes[i];
            }
        }
        return 0;
    }

    std::vector<mfxExtBuffer *> m_buffers;
    std::vector<mfxU32> m_sizes; /* the bytes each block really has */
};

/* Runs work; an mfxError it raises comes back as its status (logged), any other exception as
 * MFX_ERR_UNKNOWN. */
template <typename Work>
mfxStatus MfxErrorToStatus(const char *what, Work &&work);

void ExtBufLogError(const char *what, const char *message, int status);

template <typename Work>
mfxStatus MfxErrorToStatus(const char *what, Work &&work)
{
    try {
        return work();
    } catch (const mfxError &e) {
        ExtBufLogError(what, e.what(), e.Status());
        return e.Status();
    } catch (const std::exception &e) {
        ExtBufLogError(what, e.what(), MFX_ERR_UNKNOWN);
        return MFX_ERR_UNKNOWN;
    }
}

#endif
