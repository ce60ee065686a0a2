// Seams of the call objects for the tests (not exported).
#ifndef MEDIA_SYNC_CALLBACK_INTERNAL_H
#define MEDIA_SYNC_CALLBACK_INTERNAL_H

class SyncCallback;

// Told (under the live-set lock, so it must not touch call objects) when a destructor starts
// to wait for its object's callable running on another thread; null: nobody.
using MediaSyncWaitSeam = void (*)(const SyncCallback *object);
void MediaSyncSetWaitSeamForTest(MediaSyncWaitSeam seam);

#endif
