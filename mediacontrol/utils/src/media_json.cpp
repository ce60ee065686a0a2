#include "media_json.h"

#include <json/json.h>

#include <memory>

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

const Json::Value *Viewed(const MediaJson::Holder *holder)
{
    return holder == nullptr ? nullptr : &holder->Value();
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
        delete element;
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

void MediaJson::RebuildViews()
{
    const Json::Value &value = holder_->Value();
    if (value.isObject()) {
        for (const std::string &name : value.getMemberNames()) {
            (*this)[name].RebuildViews();
        }
    } else if (value.isArray()) {
        const int size = static_cast<int>(value.size());
        for (int i = 0; i < size; ++i) {
            (*this)[i].RebuildViews();
        }
    }
}

MediaJson &MediaJson::operator=(const MediaJson &other)
{
    // The source may be a view inside this wrapper's own tree, which dropping the views
    // destroys: take the copy first.
    Json::Value copy = other.holder_ == nullptr ? Json::Value() : other.holder_->Value();
    DropViews();
    EnsureHolder();
    holder_->Value().swap(copy);
    RebuildViews();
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
        ok = reader->parse(text.data(), text.data() + text.size(), &holder_->Value(), nullptr);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        return -1;
    }
    RebuildViews();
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
    auto it = members_.find(name);
    if (it != members_.end()) {
        return *it->second;
    }
    Json::Value *child = &value[name];
    MediaJson *view = new MediaJson();
    view->holder_ = new Holder(view, child);
    members_.emplace(name, view);
    return *view;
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
    if (slot < elements_.size() && elements_[slot] != nullptr) {
        return *elements_[slot];
    }
    // The library only stores the elements that were reached: fill the gap with nulls so that
    // the array is dense (its equality compares the stored elements).
    const auto last = static_cast<Json::ArrayIndex>(index);
    for (Json::ArrayIndex i = value.size(); i < last; ++i) {
        value[i];
    }
    Json::Value *child = &value[last];
    MediaJson *view = new MediaJson();
    view->holder_ = new Holder(view, child);
    if (elements_.size() <= slot) {
        elements_.resize(slot + 1, nullptr);
    }
    elements_[slot] = view;
    return *view;
}

const MediaJson &MediaJson::operator[](const std::string &name) const
{
    if (holder_ == nullptr) {
        return g_sharedEmpty;
    }
    auto it = members_.find(name);
    return it == members_.end() ? g_sharedEmpty : *it->second;
}

const MediaJson &MediaJson::operator[](int index) const
{
    if (holder_ == nullptr || index < 0 || static_cast<size_t>(index) >= elements_.size() ||
        elements_[static_cast<size_t>(index)] == nullptr) {
        return g_sharedEmpty;
    }
    return *elements_[static_cast<size_t>(index)];
}

MediaJson &MediaJson::Append(const MediaJson &value)
{
    MediaJson &element = (*this)[static_cast<int>(elements_.size())];
    element = value;
    return element;
}
