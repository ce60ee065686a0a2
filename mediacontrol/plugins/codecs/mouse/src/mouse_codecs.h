// The mouse codec controls and their media. The encoder drives the video engine's local mouse
// (the PC's pointer, attached to the shared screen) and hands the engine the queue the RTP
// channel sends from; the decoder drives the engine's remote mouse, which draws the room
// device's pointer over one decoder's picture, started one second after the control starts.
#ifndef MOUSE_CODECS_H
#define MOUSE_CODECS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_timer.h"
#include "mouse_codec_interface.h"
#include "mouse_manager_interface.h"

// Owns one local mouse of the engine from OnCreate to OnDestroy. Its number is the handle for the
// engine calls in between, while the queue from ConnectQueue outlives the mouse and is released in
// the destructor.
class MouseEncoder : public MouseCodecInterface, public MediaControl {
public:
    // Marks both an unopened engine mouse and an unconnected queue; OnStart, OnStop and ShowMouse
    // test for it before calling the engine.
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    explicit MouseEncoder(IMedia &media);
    ~MouseEncoder() override;

    uint32_t GetEngineNo() override { return m_mouseEngineNo; }
    // The local mouse has no video decoder to bind to, so any argument, null included, counts as
    // success.
    int ConnectCodec(IMediaControl *) override { return 0; }
    std::unique_ptr<Parameters> CreateParam() override;
    // The region stored by ApplyParam is not reported here; callers get zeros whatever was set.
    MouseCaptureRegion GetCaptureRegion() override { return {0, 0, 0, 0}; }
    int SetCodecParam(Parameters &params) override;
    int ShowMouse(bool enable) override;

    int OnCreate() override;
    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    void OnDestroy() override;
    int CreateQueue(unsigned &queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    void DisconnectQueue(unsigned, MediaControl &) override {}
    void SetParam(Parameters &params) override;
    std::string Print() override;
    void *Interfaces() override;
    IMediaDevice *DeviceInterface() override { return nullptr; }

    using MediaControl::ConnectQueue;
    using MediaControl::CreateQueue;

    // SetParam's result (the control interface's SetParam has none).
    int ApplyParam(Parameters &given);
    uint32_t MouseQueueId() const { return mouseQueueId; }
    uint32_t SecondQueueId() const { return secondQueueId; }

private:
    // Filled by VyraVideoLocalMouseOpen; kNone makes OnDestroy skip the close.
    uint32_t m_mouseEngineNo = kNone;
    // Recorded when the peer offers two or more queues; the engine is given the first one alone.
    uint32_t secondQueueId = kNone;
    uint32_t mouseQueueId = kNone;
    // Receives what CopyTo carries over, which is the region; the options go from the given object
    // straight to the engine.
    MouseCodecParameters params;
};

// Creates and deletes encoder controls. The manager-wide local mouse operations are refused with
// -1 here, because each encoder control opens its own local mouse.
class MouseEncoderManager : public MouseManagerInterface, public Media {
public:
    MouseEncoderManager();
    ~MouseEncoderManager() override;

    int EnableLocalMouse() override { return -1; }
    int DisableLocalMouse() override { return -1; }
    int CloseLocalMouse() override { return -1; }
    int StartLocalMouse() override { return -1; }
    int StopLocalMouse() override { return -1; }

    void *Interfaces() override;
    IMediaDevice *DeviceInterface() override { return nullptr; }
    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    void OnRegisterMedia(const Parameters &) override {}
    void OnDeregisterMedia() override;
};

// Owns one remote mouse of the engine. Two queue roles meet here: the one with the remote
// pointer's data and the one for the local mouse, told apart in ConnectQueue by the peer's media
// type.
class MouseDecoder : public MouseCodecInterface, public MediaControl {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    // Milliseconds between OnStart and the engine start; an OnStop inside that second cancels the
    // start.
    static constexpr int kStartDelayMs = 1000;

    explicit MouseDecoder(IMedia &media);
    ~MouseDecoder() override;

    uint32_t GetEngineNo() override { return mouseEngineNo; }
    int ConnectCodec(IMediaControl *videoDecoder) override;
    std::unique_ptr<Parameters> CreateParam() override;
    MouseCaptureRegion GetCaptureRegion() override;
    // Settings reach the decoder through SetParam or ApplyParam; this route refuses them.
    int SetCodecParam(Parameters &) override { return -1; }
    int ShowMouse(bool) override { return -1; }

    int OnCreate() override;
    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    void OnDestroy() override;
    int CreateQueue(unsigned &queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    void DisconnectQueue(unsigned queueId, MediaControl &peer) override;
    void SetParam(Parameters &params) override;
    std::string Print() override;
    void *Interfaces() override;
    IMediaDevice *DeviceInterface() override { return nullptr; }

    using MediaControl::ConnectQueue;
    using MediaControl::CreateQueue;

    // SetParam's result (the control interface's SetParam has none).
    int ApplyParam(Parameters &given);
    uint32_t LocalMouseQueueId() const { return localMouseQueueId; }
    uint32_t RemoteDataQueueId() const { return remoteDataQueueId; }
    uint32_t SecondQueueId() const { return secondQueueId; }
    bool IsLocalQueueActive() const { return isLocalQueueActive; }

private:
    // Decides both the size of the created queue and the RTP flag given to the engine, so the two
    // stay in step.
    bool IsMouseDataStream() const;

    // Must be stopped before the engine mouse is stopped or closed, otherwise a late start could
    // reach it.
    MediaTimer startTimer;
    uint32_t mouseEngineNo = kNone;
    // Follows ActivateQueue for the local queue and makes OnStart hand that queue to the engine
    // again.
    bool isLocalQueueActive = false;
    // Set by a device transfer peer and put back to kNone when the same kind of peer disconnects
    // it.
    uint32_t localMouseQueueId = kNone;
    uint32_t secondQueueId = kNone;
    // Released by the destructor, not by DisconnectQueue, which deals with the local queue.
    uint32_t remoteDataQueueId = kNone;
    MouseCodecParameters params;
};

// Besides making decoder controls, it runs one local mouse of its own, independent of the
// controls' remote mice. StartLocalMouse and StopLocalMouse form a pair guarded by a flag;
// EnableLocalMouse and DisableLocalMouse form a pair without it.
class MouseDecoderManager : public MouseManagerInterface, public Media {
public:
    MouseDecoderManager();
    ~MouseDecoderManager() override;

    int EnableLocalMouse() override;
    int DisableLocalMouse() override;
    int CloseLocalMouse() override;
    int StartLocalMouse() override;
    int StopLocalMouse() override;

    void *Interfaces() override;
    IMediaDevice *DeviceInterface() override { return nullptr; }
    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    void OnRegisterMedia(const Parameters &) override {}
    void OnDeregisterMedia() override;

    uint32_t LocalMouseStrNo() const { return localMouseStrNo; }
    bool IsMouseFree() const { return isMouseFree; }

private:
    // Written by both opening routes, Enable and Start, and reset by a successful close.
    uint32_t localMouseStrNo = 0xFFFFFFFF;
    // False from a successful open in StartLocalMouse until StopLocalMouse succeeds; a refused
    // start leaves it false as well.
    bool isMouseFree = true;
};

#endif
