// Subjects and observers of the media object model. A subject and an observer know each other:
// each keeps a list of the other side, and attaching or detaching updates both. Each side
// guards its own list with its own recursive mutex and never holds both at once, so there is no
// lock order to respect and an observer may attach or detach from inside a notification.
#ifndef MEDIA_OBSERVER_H
#define MEDIA_OBSERVER_H

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "libvyra_mediacontrol_Media_export.h"

template <typename T> class Observer;

template <typename T> class VYRA_MEDIACONTROL_MEDIA_API Subject {
public:
    Subject() = default;
    Subject(const Subject &) = delete;
    Subject &operator=(const Subject &) = delete;
    virtual ~Subject();
    // The observers in the order notifiers call them (attachment order here).
    virtual std::vector<Observer<T> *> &GetObservers() { return observers; }

    // Appends the observer unless present; true when appended.
    bool Add(Observer<T> &observer);
    // Removes every occurrence; true when something was removed.
    bool Delete(Observer<T> &observer);
    std::recursive_mutex &SubjectMutex() { return mutex; }

protected:
    std::recursive_mutex mutex;
    std::vector<Observer<T> *> observers;
};

template <typename T> class VYRA_MEDIACONTROL_MEDIA_API Observer {
public:
    // What kind of observer this is, so that plug-ins raise their typed operations only on
    // observers that understand them (the server sets 0 device, 1 speaker, 2 microphone,
    // 3 UVC, 4 RTP, 5 video codec).
    static constexpr uint32_t kDefaultKind = 6;

    Observer() = default;
    Observer(const Observer &) = delete;
    Observer &operator=(const Observer &) = delete;
    virtual ~Observer();

    bool Add(Subject<T> &subject);
    bool Delete(Subject<T> &subject);
    std::vector<Subject<T> *> Subjects()
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        return subjects;
    }

protected:
    std::recursive_mutex mutex;

public:
    uint32_t kind = kDefaultKind;

protected:
    std::vector<Subject<T> *> subjects;
};

namespace MediaObserverLink {

// Links both sides; the observer side only when the subject side was new.
template <typename T> inline void Attach(Subject<T> &subject, Observer<T> &observer)
{
    if (subject.Add(observer)) {
        observer.Add(subject);
    }
}

// Removes the link from both sides, repeating while either side still held it.
template <typename T> inline void Detach(Subject<T> &subject, Observer<T> &observer)
{
    if (!subject.Delete(observer)) {
        return;
    }
    while (observer.Delete(subject) && subject.Delete(observer)) {
    }
}

} // namespace MediaObserverLink

template <typename T> Subject<T>::~Subject()
{
    std::vector<Observer<T> *> copy;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        copy = observers;
    }
    for (Observer<T> *observer : copy) {
        while (observer->Delete(*this) && Delete(*observer)) {
        }
    }
    std::lock_guard<std::recursive_mutex> guard(mutex);
    observers.clear();
}

template <typename T> bool Subject<T>::Add(Observer<T> &observer)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (std::find(observers.begin(), observers.end(), &observer) != observers.end()) {
        return false;
    }
    observers.push_back(&observer);
    return true;
}

template <typename T> bool Subject<T>::Delete(Observer<T> &observer)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    auto end = std::remove(observers.begin(), observers.end(), &observer);
    bool removed = end != observers.end();
    observers.erase(end, observers.end());
    return removed;
}

template <typename T> Observer<T>::~Observer()
{
    std::vector<Subject<T> *> copy;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        copy = subjects;
    }
    for (Subject<T> *subject : copy) {
        MediaObserverLink::Detach(*subject, *this);
    }
    std::lock_guard<std::recursive_mutex> guard(mutex);
    subjects.clear();
}

template <typename T> bool Observer<T>::Add(Subject<T> &subject)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (std::find(subjects.begin(), subjects.end(), &subject) != subjects.end()) {
        return false;
    }
    subjects.push_back(&subject);
    return true;
}

template <typename T> bool Observer<T>::Delete(Subject<T> &subject)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    auto end = std::remove(subjects.begin(), subjects.end(), &subject);
    bool removed = end != subjects.end();
    subjects.erase(end, subjects.end());
    return removed;
}

// One copy of each instantiation, in the media library.
class IMedia;
class IMediaStream;
class IMediaControl;
extern template class VYRA_MEDIACONTROL_MEDIA_API Subject<IMedia>;
extern template class VYRA_MEDIACONTROL_MEDIA_API Subject<IMediaStream>;
extern template class VYRA_MEDIACONTROL_MEDIA_API Subject<IMediaControl>;
extern template class VYRA_MEDIACONTROL_MEDIA_API Observer<IMedia>;
extern template class VYRA_MEDIACONTROL_MEDIA_API Observer<IMediaStream>;
extern template class VYRA_MEDIACONTROL_MEDIA_API Observer<IMediaControl>;

#endif
