// What the media registry and the stream-group registry held at one moment, so that the
// registrations a plug-in made before its load failed can be undone.
#ifndef MEDIA_REGISTRY_SNAPSHOT_H
#define MEDIA_REGISTRY_SNAPSHOT_H

#include <unordered_map>
#include <vector>

class Media;
class MediaStreamGroup;

class MediaRegistrySnapshot {
public:
    MediaRegistrySnapshot();
    // Deregisters every media object and shuts down every stream group registered since the
    // snapshot; a cell that was overwritten gets its earlier object back. Returns how many
    // registrations were undone.
    int Undo();

private:
    std::vector<std::vector<Media *>> media_;
    std::unordered_map<int, MediaStreamGroup *> groups_;
};

#endif
