// Small media objects, controls, streams and groups of the kind plug-ins write, recording what
// the framework calls on them into one journal.
#ifndef MEDIA_TEST_OBJECTS_H
#define MEDIA_TEST_OBJECTS_H

#include <string>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_stream.h"

namespace media_test {

// The journal is a function-local static inside an inline function, so it is built on first use
// and shared by every source file of a program that includes this header. Nothing here locks or
// empties it; entries pile up in call order.
inline std::vector<std::string> &Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

inline void Note(const std::string &entry)
{
    Journal().push_back(entry);
}

class TestControl : public MediaControl {
public:
    // The name is copied while the media surely exists, because the destructor writes it to the
    // journal later. createResult only takes effect when OnCreate runs.
    TestControl(IMedia &media, int slots, int createResult)
        : MediaControl(media, slots), createResult_(createResult), mediaName_(media.Name())
    {
    }
    // The owner may be gone already (a forced release leaves its controls behind).
    ~TestControl() override { Note("~control " + mediaName_); }

    int OnStart(MediaStream *) override
    {
        Note("start " + std::to_string(GetControlId()));
        SetStatus(CONTROL_RUNNING);
        return 0;
    }
    int OnStop(MediaStream *) override
    {
        Note("stop " + std::to_string(GetControlId()));
        SetStatus(CONTROL_STOPPED);
        return 0;
    }
    // A createResult of 0 moves the control to CONTROL_CREATED. Any other value is handed back as
    // it is and the status stays untouched, which lets a test play a control that cannot be
    // created.
    int OnCreate() override
    {
        if (createResult_ == 0) {
            SetStatus(CONTROL_CREATED);
        }
        return createResult_;
    }
    void OnDestroy() override
    {
        Note("destroy " + std::to_string(GetControlId()));
        SetStatus(CONTROL_IDLE);
    }
    void SetParam(Parameters &) override {}

private:
    int createResult_;
    std::string mediaName_;
};

class TestMedia : public Media {
public:
    TestMedia(int type, const std::string &name, int slots = 2) : Media(type, name), slots_(slots) {}
    ~TestMedia() override { Note("~media " + Name()); }

    void OnRegisterMedia(const Parameters &params) override { Note("register " + Name() + " " + params.GetOctValue()); }
    void onMediaLoad(Media &other) override { Note("load " + Name() + " sees " + other.Name()); }
    void onBootEvent() override { Note("boot " + Name()); }
    void OnResourceEvent(IMedia::MediaBroadcastEvent event) override
    {
        Note("resource " + Name() + " " + std::to_string(event));
    }
    void OnResourceUpdate() override { Note("update " + Name()); }
    // Adds the type in decimal, so an entry shows which of the two overloads was called.
    void OnResourceUpdate(MediaDeviceType type) override { Note("update " + Name() + " " + std::to_string(type)); }
    void OnDeregisterMedia() override { Note("deregister " + Name()); }
    // The count goes up before the control exists, so controls whose OnCreate later fails are
    // counted too. createResult is read on each call; changing it affects only controls made
    // afterwards.
    MediaControl *CreateControl(unsigned deviceId) override
    {
        ++created;
        Note("create " + Name() + " " + std::to_string(deviceId));
        return new TestControl(*this, slots_, createResult);
    }
    // Frees what CreateControl got from new. The base destructor is virtual, so the whole
    // TestControl goes and its "~control" entry is written.
    void DestoryControl(MediaControl &control) override { delete &control; }
    void OnControlStatusUpdate(unsigned controlId) override { statusUpdates.push_back(controlId); }

    int createResult = 0;
    int created = 0;
    std::vector<unsigned> statusUpdates;

private:
    int slots_;
};

class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup &group, unsigned id) : MediaStream(group, id) {}
    int Start() override
    {
        RunStatusNotify(RUNNING);
        return 0;
    }
    int Stop() override
    {
        RunStatusNotify(STOP);
        return 0;
    }
    // The stream deletes itself, so this is only for streams made with new, as CreateStream does,
    // and the pointer is dead afterwards. A stream on the stack or in a unique_ptr must not be
    // released this way.
    int Release() override
    {
        delete this;
        return 0;
    }
};

class TestGroup : public MediaStreamGroup {
public:
    TestGroup(int type, int capacity) : MediaStreamGroup(type, capacity) {}
    MediaStream *CreateStream() override
    {
        unsigned id = GenerateId();
        // An id of 0 counts as "no id": no stream is made and the caller gets null.
        return id == 0 ? nullptr : new TestStream(*this, id);
    }
};

} // namespace media_test

#endif
