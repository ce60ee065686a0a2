#include "media_json.h"

#include <json/json.h>

#include <cstring>
#include <memory>
#include <mutex>

class MediaJson::Holder {
public:
    // A root: views its own document.
    explicit Holder(MediaJson *owner) : owner_(owner), value_(&own_) {}
    // A child view: views a value inside the parent's document, which it never frees.
    Holder(MediaJson *owner, Json::Value *viewed) : owner_(owner), value_(viewed) {}
    virtual ~Holder() = default;

    Json::Value &Value() { return *value_; }
    const Json::Value &Value() const { return *value_; }
    const MediaJson *Owner() const { return owner_; }

private:
    MediaJson *owner_;
    Json::Value own_;
    Json::Value *value_;
};

namespace {

// Returned by the read accessors when nothing matches; never written.
const MediaJson g_sharedEmpty;

// Marks the elements a writing access added to fill a gap: they have no view, and reading one
// gives the shared empty value, as before anything was written there.
MediaJson *GapMark()
{
    return const_cast<MediaJson *>(&g_sharedEmpty);
}

const Json::Value *Viewed(const MediaJson::Holder *holder)
{
    return holder == nullptr ? nullptr : &holder->Value();
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(const char *text, size_t size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t i = 0;
    while (i < size) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (size - i <= extra) {
            return false;
        }
        if (p[i + 1] < low || p[i + 1] > high) {
            return false;
        }
        for (size_t k = 2; k <= extra; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// What this wrapper takes from outside text: every text is UTF-8 (a document written back
// reads the same), and no member name holds a NUL (every member can be named by a C string).
bool IsAcceptable(const Json::Value &value)
{
    if (value.isString()) {
        const char *begin = nullptr;
        const char *end = nullptr;
        return !value.getString(&begin, &end) || IsUtf8(begin, static_cast<size_t>(end - begin));
    }
    if (value.isArray()) {
        for (const Json::Value &element : value) {
            if (!IsAcceptable(element)) {
                return false;
            }
        }
        return true;
    }
    if (value.isObject()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const char *end = nullptr;
            const char *name = it.memberName(&end);
            const size_t size = static_cast<size_t>(end - name);
            if (std::memchr(name, '\0', size) != nullptr || !IsUtf8(name, size) || !IsAcceptable(*it)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

MediaJson::MediaJson() : holder_(nullptr) {}

MediaJson::MediaJson(bool value) : holder_(new Holder(this))
{
    holder_->Value() = Json::Value(value);
}

MediaJson::MediaJson(int value) : holder_(new Holder(this))
{
    holder_->Value() = Json::Value(static_cast<Json::Int>(value));
}

MediaJson::MediaJson(unsigned int value) : holder_(new Holder(this))
{
    holder_->Value() = Json::Value(static_cast<Json::UInt>(value));
}

MediaJson::MediaJson(unsigned long long value) : holder_(new Holder(this))
{
    holder_->Value() = Json::Value(static_cast<Json::UInt64>(value));
}

MediaJson::MediaJson(const char *value) : holder_(new Holder(this))
{
    holder_->Value() = Json::Value(value == nullptr ? "" : value);
}

MediaJson::MediaJson(const std::string &value) : holder_(new Holder(this))
{
    holder_->Value() = Json::Value(value);
}

MediaJson::MediaJson(const MediaJson &other) : holder_(nullptr)
{
    *this = other;
}

MediaJson::~MediaJson()
{
    DropViews();
    delete holder_;
}

void MediaJson::DropViews()
{
    for (auto &member : members_) {
        delete member.second;
    }
    members_.clear();
    for (MediaJson *element : elements_) {
        if (element != GapMark()) {
            delete element;
        }
    }
    elements_.clear();
}

void MediaJson::EnsureHolder()
{
    if (holder_ == nullptr) {
        DropViews();
        holder_ = new Holder(this);
    }
}

// Makes the views of the accessors; one lock for all documents, so that reading one document
// on several threads (which makes views) stays safe.
static std::mutex g_viewLock;

MediaJson *MediaJson::MemberView(const std::string &name, void *child) const
{
    MediaJson *view = new MediaJson();
    view->holder_ = new Holder(view, static_cast<Json::Value *>(child));
    members_.emplace(name, view);
    return view;
}

MediaJson *MediaJson::ElementView(size_t slot, void *child) const
{
    MediaJson *view = new MediaJson();
    view->holder_ = new Holder(view, static_cast<Json::Value *>(child));
    if (elements_.size() <= slot) {
        elements_.resize(slot + 1, nullptr);
    }
    elements_[slot] = view;
    return view;
}

MediaJson &MediaJson::operator=(const MediaJson &other)
{
    // The source may be a view inside this wrapper's own tree, which dropping the views
    // destroys: take the copy first.
    Json::Value copy = other.holder_ == nullptr ? Json::Value() : other.holder_->Value();
    DropViews();
    EnsureHolder();
    holder_->Value().swap(copy);
    return *this;
}

int MediaJson::Deserialize(const std::string &text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    DropViews();
    EnsureHolder();
    if (reader == nullptr) {
        return -1;
    }
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &holder_->Value(), nullptr) &&
             IsAcceptable(holder_->Value());
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // The reader leaves what it read so far: a caller that ignores the result must find
        // nothing.
        holder_->Value() = Json::Value();
        return -1;
    }
    return 0;
}

int GetJsonValue(const std::string &text, MediaJson &target)
{
    return target.Deserialize(text);
}

std::string MediaJson::ToStyledString() const
{
    if (holder_ == nullptr) {
        return std::string();
    }
    try {
        return holder_->Value().toStyledString();
    } catch (...) {
        return std::string();
    }
}

bool MediaJson::AsBool() const
{
    const Json::Value *v = Viewed(holder_);
    if (v == nullptr) {
        return false;
    }
    try {
        if (v->isUInt()) {
            return v->asUInt() != 0;
        }
        if (v->isInt()) {
            return v->asInt() != 0;
        }
        if (v->isBool()) {
            return v->asBool();
        }
    } catch (...) {
    }
    return false;
}

int MediaJson::AsInt() const
{
    const Json::Value *v = Viewed(holder_);
    if (v == nullptr) {
        return 0;
    }
    try {
        if (v->isUInt()) {
            return static_cast<int>(v->asUInt());
        }
        if (v->isInt()) {
            return v->asInt();
        }
    } catch (...) {
    }
    return 0;
}

unsigned int MediaJson::AsUInt() const
{
    const Json::Value *v = Viewed(holder_);
    if (v == nullptr) {
        return 0;
    }
    try {
        if (v->isInt()) {
            return static_cast<unsigned int>(v->asInt());
        }
        if (v->isUInt()) {
            return v->asUInt();
        }
    } catch (...) {
    }
    return 0;
}

int64_t MediaJson::AsInt64() const
{
    const Json::Value *v = Viewed(holder_);
    if (v == nullptr) {
        return 0;
    }
    try {
        if (v->isUInt() || v->isInt64()) {
            return v->asInt64();
        }
    } catch (...) {
    }
    return 0;
}

uint64_t MediaJson::AsUInt64() const
{
    const Json::Value *v = Viewed(holder_);
    if (v == nullptr) {
        return 0;
    }
    try {
        if (v->isInt()) {
            return static_cast<uint64_t>(static_cast<int64_t>(v->asInt()));
        }
        if (v->isUInt64()) {
            return v->asUInt64();
        }
    } catch (...) {
    }
    return 0;
}

std::string MediaJson::AsString() const
{
    const Json::Value *v = Viewed(holder_);
    if (v == nullptr || !v->isString()) {
        return std::string();
    }
    try {
        return v->asString();
    } catch (...) {
        return std::string();
    }
}

bool MediaJson::IsMember(const char *name) const
{
    const Json::Value *v = Viewed(holder_);
    return v != nullptr && name != nullptr && v->isObject() && v->isMember(name);
}

bool MediaJson::IsArray() const
{
    const Json::Value *v = Viewed(holder_);
    return v != nullptr && v->isArray();
}

bool MediaJson::IsString() const
{
    const Json::Value *v = Viewed(holder_);
    return v != nullptr && v->isString();
}

std::vector<std::string> MediaJson::GetMemberNames() const
{
    const Json::Value *v = Viewed(holder_);
    if (v == nullptr || !v->isObject()) {
        return {};
    }
    return v->getMemberNames();
}

int MediaJson::Size() const
{
    const Json::Value *v = Viewed(holder_);
    if (v == nullptr || !v->isArray()) {
        return 0;
    }
    return static_cast<int>(v->size());
}

bool MediaJson::operator==(const MediaJson &other) const
{
    if (holder_ == nullptr || other.holder_ == nullptr) {
        return false;
    }
    return holder_->Value() == other.holder_->Value();
}

MediaJson &MediaJson::operator[](const std::string &name)
{
    EnsureHolder();
    Json::Value &value = holder_->Value();
    if (!value.isNull() && !value.isObject()) {
        return *this;
    }
    std::lock_guard<std::mutex> guard(g_viewLock);
    auto it = members_.find(name);
    if (it != members_.end()) {
        return *it->second;
    }
    return *MemberView(name, &value[name]);
}

MediaJson &MediaJson::operator[](int index)
{
    if (index < 0) {
        return *this;
    }
    EnsureHolder();
    Json::Value &value = holder_->Value();
    if (!value.isNull() && !value.isArray()) {
        return *this;
    }
    const size_t slot = static_cast<size_t>(index);
    std::lock_guard<std::mutex> guard(g_viewLock);
    if (slot < elements_.size() && elements_[slot] != nullptr && elements_[slot] != GapMark()) {
        return *elements_[slot];
    }
    // The library only stores the elements that were reached: fill the gap with nulls so that
    // the array is dense (its equality compares the stored elements).
    const auto last = static_cast<Json::ArrayIndex>(index);
    const Json::ArrayIndex first = value.size();
    if (first < last && elements_.size() < last) {
        elements_.resize(last, nullptr);
    }
    for (Json::ArrayIndex i = first; i < last; ++i) {
        value[i];
        elements_[i] = GapMark();
    }
    return *ElementView(slot, &value[last]);
}

const MediaJson &MediaJson::operator[](const std::string &name) const
{
    if (holder_ == nullptr || !holder_->Value().isObject()) {
        return g_sharedEmpty;
    }
    std::lock_guard<std::mutex> guard(g_viewLock);
    auto it = members_.find(name);
    if (it != members_.end()) {
        return *it->second;
    }
    // The document is not changed: the view only needs a writable address for the writing
    // accessors of a non-const view.
    const Json::Value *child = holder_->Value().find(name.data(), name.data() + name.size());
    return child == nullptr ? g_sharedEmpty : *MemberView(name, const_cast<Json::Value *>(child));
}

const MediaJson &MediaJson::operator[](int index) const
{
    if (holder_ == nullptr || index < 0 || !holder_->Value().isArray() ||
        static_cast<Json::ArrayIndex>(index) >= holder_->Value().size()) {
        return g_sharedEmpty;
    }
    const size_t slot = static_cast<size_t>(index);
    std::lock_guard<std::mutex> guard(g_viewLock);
    if (slot < elements_.size() && elements_[slot] != nullptr) {
        return *elements_[slot]; // a gap's mark is the shared empty value itself
    }
    const Json::Value &child = holder_->Value()[static_cast<Json::ArrayIndex>(index)];
    return *ElementView(slot, const_cast<Json::Value *>(&child));
}

MediaJson &MediaJson::Append(const MediaJson &value)
{
    MediaJson &element = (*this)[IsArray() ? Size() : 0];
    element = value;
    return element;
}
