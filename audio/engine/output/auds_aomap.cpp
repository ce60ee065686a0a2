// The output task's map edits asked for by control messages: one input on one output, the loop
// that moves every received route onto the loop inputs and back, the device-stream connections
// between an input device and an output device, and the reset of the received inputs' buffers.
// Each edit reads the rows it changes, edits them and writes them back under the matrix lock, so
// a period never mixes a half-written row; a failure leaves the old map in place.
#include <cstring>
#include <memory>

#include "aud_msg_ids.h"
#include "audm_dev_caps.h"
#include "auds_ao_internal.h"
#include "auds_ao_proc.h"
#include "auds_queue.h"

namespace audao {
namespace {

constexpr uint32_t kAutoMicType = 31u;
// Bounds g_autoMicOut, which is indexed by device type. A type of 67 or more has no slot and must
// be tested against this before it is used as an index.
constexpr uint32_t kDevTypes = 67u;

// Which output device types take the automatic microphone (output thread only).
uint32_t g_autoMicOut[kDevTypes] = {};
// The OR of g_autoMicOut as of the last connect request. It is kept so the next request can tell a
// real change, which flushes the local-input queue, from a repeat.
uint32_t g_autoMicOutState = 0u;

// The rows serve as both request and reply: the caller sets outPortId in each one first, and the
// matrix fills in the pairs. The caller must hold the matrix lock.
uint32_t ReadRows(AcmMatrix *m, AcmMatrixOutPortMap *rows, uint32_t count)
{
    AcmMatrixMapTable t = {count, rows};
    return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_GET_OUT_MAP, &t);
}

// Writes whole rows, not single pairs, so callers pass rows they have just read and changed, still
// under the same lock.
uint32_t WriteRows(AcmMatrix *m, AcmMatrixOutPortMap *rows, uint32_t count)
{
    AcmMatrixMapTable t = {count, rows};
    return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_MAP, &t);
}

// Runs f on the matrix under its lock; without a matrix: `missing`, logged when `fn` is given.
template <typename F>
uint32_t OnMatrix(const char *fn, uint32_t missing, F f)
{
    // The lock covers both the pointer load and the whole of f. It is a plain std::mutex, so f
    // must not call anything that takes matrixMu again, including the exported functions here, or
    // the thread would block on itself.
    AoInfo &t = Info();
    std::lock_guard<std::mutex> lock(t.matrixMu);
    AcmMatrix *m = t.matrix.load();
    if (m == nullptr) {
        if (fn != nullptr) {
            AO_CHECK_PTR(fn, "pstMatrix");
        }
        return missing;
    }
    return f(m);
}

// The channel ports of a device, in sub-device order.
uint32_t Channels(const AudmDevCapacity &cap, uint32_t *ports)
{
    // Both tests bound the loop, so a device reporting more sub-devices than AUDM_SUB_DEV_MAX
    // cannot overrun ports, which needs room for that many. A result of 0 means there is nothing
    // to connect.
    uint32_t n = 0u;
    for (uint32_t k = 0; k < cap.subDevNum && k < AUDM_SUB_DEV_MAX; ++k) {
        ports[n++] = cap.subDevs[k].equipId;
    }
    return n;
}

}  // namespace
}  // namespace audao

using namespace audao;

extern "C" uint32_t AudAoSetMapByInPortID(uint32_t input, uint32_t output, uint32_t value)
{
    if (input >= AUDAO_IN_PORT_NUM || output >= AUDAO_OUT_PORT_NUM) {
        AO_LOGE("[%s]Invalid Port ID, inputEquip[%d] outputEquip[%d]", "AudAoSetMapByInPortID",
                static_cast<int>(input), static_cast<int>(output));
        return AUDAO_ERR_PARAM;
    }
    return OnMatrix("AudAoSetMapByInPortID", AUDAO_ERR_NO_MATRIX, [&](AcmMatrix *m) -> uint32_t {
    // The row is static to keep it off the stack. All calls share it, which works because this
    // body runs only while OnMatrix holds the lock.
    static AcmMatrixOutPortMap row;
    std::memset(&row, 0, sizeof(row));
    row.outPortId = output;
    if (ReadRows(m, &row, 1u) != ACM_MATRIX_OK) {
        return AUDAO_ERR_MATRIX;
    }
    // Only a pair the row already lists is changed. An input missing from the row is not added:
    // the row goes back as it was read and the call still returns 0.
    for (uint32_t i = 0; i < row.pairNum && i < ACM_MATRIX_MAX_IN; ++i) {
        if (row.pairs[i].inPortId == input) {
            row.pairs[i].value = static_cast<int32_t>(value);
        }
    }
    if (WriteRows(m, &row, 1u) != ACM_MATRIX_OK) {
        return AUDAO_ERR_MATRIX;
    }
    AO_LOGI("[%s]Set Map By InPort ID Success! audioOut[0x%x] outputEquip[0x%x]", "AudAoSetMapByInPortID", input,
            output);
    return 0u;
    });
}

extern "C" uint32_t AudAoMuteMatrixOutport(uint32_t output, const uint32_t *inputs, uint32_t count)
{
    // A null list is accepted only with a count of 0, which means that no input is kept and the
    // whole output goes quiet.
    if (output >= AUDAO_OUT_PORT_NUM || (count != 0u && inputs == nullptr)) {
        return AUDAO_ERR_PARAM;
    }
    return OnMatrix(nullptr, AUDAO_ERR_MATRIX, [&](AcmMatrix *m) -> uint32_t {
        static AcmMatrixOutPortMap row;
        std::memset(&row, 0, sizeof(row));
        row.outPortId = output;
        if (ReadRows(m, &row, 1u) != ACM_MATRIX_OK) {
            return AUDAO_ERR_MATRIX;
        }
        // Every input off, then the kept ones on; each change logged.
        for (uint32_t i = 0; i < row.pairNum && i < ACM_MATRIX_MAX_IN; ++i) {
            AcmMatrixMapPair &p = row.pairs[i];
            // A free slot names no input, so it is left alone rather than switched or logged.
            if (p.inPortId == ACM_MATRIX_FREE_PORT) {
                continue;
            }
            bool keep = false;
            for (uint32_t k = 0; k < count; ++k) {
                keep = keep || inputs[k] == p.inPortId;
            }
            // With pairs 5:1, 7:0, 9:1 and inputs {7}, the row becomes 5:0, 7:1, 9:0. A kept input
            // that the row does not list has no effect.
            const int32_t want = keep ? 1 : 0;
            if (p.value != want) {
                if (keep) {
                    AO_LOGI("[%s]set inport[%u] up for outPort[%d]", "AudAoMuteMatrixOutport", p.inPortId,
                            static_cast<int>(output));
                } else {
                    AO_LOGI("[%s]set inport[%u] down for outPort[%d]", "AudAoMuteMatrixOutport", p.inPortId,
                            static_cast<int>(output));
                }
                p.value = want;
            }
        }
        return WriteRows(m, &row, 1u) == ACM_MATRIX_OK ? 0u : AUDAO_ERR_MATRIX;
    });
}

extern "C" uint32_t AudAoSetLoopMatrix(uint32_t set)
{
    return OnMatrix(nullptr, AUDAO_ERR_MATRIX, [&](AcmMatrix *m) -> uint32_t {
    // One row for every output port is too much for the stack, so the table is on the heap. The
    // nothrow form turns a failed allocation into AUDAO_ERR_MALLOC instead of an exception
    // crossing the C interface.
    std::unique_ptr<AcmMatrixOutPortMap[]> rows(new (std::nothrow) AcmMatrixOutPortMap[AUDAO_OUT_PORT_NUM]);
    if (!rows) {
        return AUDAO_ERR_MALLOC;
    }
    std::memset(rows.get(), 0, sizeof(AcmMatrixOutPortMap) * AUDAO_OUT_PORT_NUM);
    // The matrix finds each row by its port number, so all rows must be numbered before the single
    // read that fetches them.
    for (uint32_t j = 0; j < AUDAO_OUT_PORT_NUM; ++j) {
        rows[j].outPortId = j;
    }
    if (ReadRows(m, rows.get(), AUDAO_OUT_PORT_NUM) != ACM_MATRIX_OK) {
        return AUDAO_ERR_MATRIX;
    }
    // With the loop set the received L/C/R routes move to the loop inputs; cancelling moves them back.
    const uint32_t from = set != 0u ? AUD_INPUT_E_RCV_L : AUD_INPUT_E_LOOP_L;
    // The two bases are swapped between set and cancel, so one loop serves both directions. It
    // adds c = 0, 1, 2 to each base, which needs L, C and R to be consecutive in both groups.
    const uint32_t to = set != 0u ? AUD_INPUT_E_LOOP_L : AUD_INPUT_E_RCV_L;
    for (uint32_t j = 0; j < AUDAO_OUT_PORT_NUM; ++j) {
        AcmMatrixOutPortMap &r = rows[j];
        for (uint32_t c = 0; c < 3u; ++c) {
            int32_t *src = nullptr;
            int32_t *dst = nullptr;
            // Source and destination can stand in either order in the row, so both are located
            // before either value changes.
            for (uint32_t i = 0; i < r.pairNum && i < ACM_MATRIX_MAX_IN; ++i) {
                if (r.pairs[i].inPortId == from + c) {
                    src = &r.pairs[i].value;
                } else if (r.pairs[i].inPortId == to + c) {
                    dst = &r.pairs[i].value;
                }
            }
            // Only an active source moves. With received L at 1 and loop L at 0, setting gives 0
            // and 1; setting again finds the source at 0 and leaves the loop route on. If the row
            // has no destination pair, the source is just switched off.
            if (src != nullptr && *src == 1) {
                *src = 0;
                if (dst != nullptr) {
                    *dst = 1;
                }
            }
        }
    }
    if (WriteRows(m, rows.get(), AUDAO_OUT_PORT_NUM) != ACM_MATRIX_OK) {
        return AUDAO_ERR_MATRIX;
    }
    AO_LOGI("[%s]AO Set Loop Matrix Success!!! bSetLooop[%d]", "AudAoSetLoopMatrix", static_cast<int>(set));
    return 0u;
    });
}

extern "C" uint32_t AudAoResetRCVWritePos(void)
{
    return OnMatrix("AudAoResetRCVWritePos", AUDAO_ERR_NO_MATRIX, [&](AcmMatrix *m) -> uint32_t {
    uint32_t result = 0u;
    // Ports are reset one by one. A missing map ends the loop at once, while another failure is
    // remembered in result and the remaining ports are still reset.
    for (uint32_t port = AUD_INPUT_E_RCV_L; port <= AUD_INPUT_E_RCV_L + 2u; ++port) {
        const uint32_t ret = AcmMatrix_ResetInPort(m, port);
        if (ret == ACM_MATRIX_ERR_NO_MAP) {
            AO_LOGE("[%s]Map Table No Set, Can't Fill Data!", "AudAoResetRCVWritePos");
            return AUDAO_ERR_MATRIX;
        }
        if (ret != ACM_MATRIX_OK) {
            AO_LOGE("[%s]Invalid PortIndex[%d] Get Inport Node Failed!", "AudAoResetRCVWritePos",
                    static_cast<int>(port));
            result = AUDAO_ERR_MATRIX;
        }
    }
    return result;
    });
}

extern "C" uint32_t AudProcDevStreamAoConnect(uint32_t outputPortId, uint32_t inputPortId, uint32_t connect)
{
    std::unique_ptr<AudmDevCapacity> in(new AudmDevCapacity());
    std::unique_ptr<AudmDevCapacity> out(new AudmDevCapacity());
    std::memset(in.get(), 0, sizeof(AudmDevCapacity));
    std::memset(out.get(), 0, sizeof(AudmDevCapacity));
    // A lookup that fails leaves its flag false; the device then logs an empty name and counts as
    // having no channels.
    const bool haveIn = AudmCopyInDevCapByPortId(inputPortId, in.get()) != 0u;
    const bool haveOut = AudmCopyOutDevCapByPortId(outputPortId, out.get()) != 0u;
    AO_LOGI("AO Stream(%s -> %s) connect:%u.", haveIn ? in->devName : "", haveOut ? out->devName : "", connect);
    uint32_t inCh[AUDM_SUB_DEV_MAX] = {};
    uint32_t outCh[AUDM_SUB_DEV_MAX] = {};
    const uint32_t ni = haveIn ? Channels(*in, inCh) : 0u;
    const uint32_t no = haveOut ? Channels(*out, outCh) : 0u;
    // Leaves before any message is sent or any automatic-microphone state changes, so an unknown
    // device has no side effects.
    if (ni == 0u || no == 0u) {
        AO_LOGE("AO set devStream connect map[%u], [0x%x] -> [0x%x]! not subdev!", connect, inputPortId, outputPortId);
        return AUDAO_ERR_PARAM;
    }
    // This case ends before the map edit: the control task gets the connect value in a message and
    // no pair is touched here.
    if (outputPortId == 0u && in->dev == kAutoMicType) {
        // The automatic microphone on the main output is the local loop.
        if (Send(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, AUD_MSG_SET_LOOP, static_cast<intptr_t>(connect), 0) == 0u) {
            AO_LOGI("AO set local loop ....");
        }
        return 0u;
    }
    if (in->dev == kAutoMicType) {
        if (out->dev < kDevTypes) {
            g_autoMicOut[out->dev] = connect != 0u ? 1u : 0u;
        }
        // The state stays 1 while at least one output type takes the microphone. With types 3 and
        // 5 connected, disconnecting 3 still gives 1; disconnecting 5 as well gives 0.
        uint32_t state = 0u;
        for (uint32_t v : g_autoMicOut) {
            state |= v;
        }
        const uint32_t ret =
            Send(TASKIDX_AUDCTRL, TASKIDX_AUDMAEC, AUD_MSG_AUTO_MIC_OUT_STATE, static_cast<intptr_t>(state), 0);
        AO_LOGI("Auto Mic out change. update aec status. map:%u, ret = 0x%x.", state, ret);
        // The queue feeds the local-input reference ports. It is emptied only when the state
        // flips, so frames from before the switch are not played after it, and a repeated request
        // does not drop current audio.
        if (state != g_autoMicOutState) {
            (void)AcmQueClear(AudGetSysQueMgr(), Q_LOCALIN_TO_AO_MATRIX_F, __FILE__, __LINE__);
        }
        g_autoMicOutState = state;
    }
    // Channel pairs: (input channel, output channel).
    uint32_t pairs[AUDM_SUB_DEV_MAX * AUDM_SUB_DEV_MAX][2];
    uint32_t np = 0u;
    auto pair = [&](uint32_t i, uint32_t o) {
        pairs[np][0] = inCh[i];
        pairs[np][1] = outCh[o];
        ++np;
    };
    // A single output channel takes every input channel, so three inputs give (0,0), (1,0), (2,0).
    // This is tested first, so one input to one output also ends here.
    if (no == 1u) {
        for (uint32_t i = 0; i < ni; ++i) {
            pair(i, 0u);
        }
    } else if (ni == 1u) {
        for (uint32_t o = 0; o < no; ++o) {
            pair(0u, o);
        }
    } else if (no == 3u && ni == 2u) {
        // Two inputs on three outputs go to the outer channels; the middle output gets no pair
        // from this device.
        pair(0u, 0u);
        pair(1u, 2u);
    } else if (no == 3u && ni >= 3u) {
        // Channels pair by index, and input channels past the third are not routed.
        pair(0u, 0u);
        pair(1u, 1u);
        pair(2u, 2u);
    } else if (no == 2u && ni == 3u) {
        // Three inputs on two outputs keep the outer channels; input channel 1 is left out.
        pair(0u, 0u);
        pair(2u, 1u);
    } else if (no == 2u && ni == 2u) {
        pair(0u, 0u);
        pair(1u, 1u);
    } else {
        AO_LOGE("AO Stream(%s -> %s) connect:%u. no support!", in->devName, out->devName, connect);
        return AUDAO_ERR_PARAM;
    }
    uint32_t result = 0u;
    // Each pair is a separate read, edit and write with its own locking, so a period can run
    // between two pairs. All pairs are tried even after an error, and the first error is the one
    // returned.
    for (uint32_t k = 0; k < np; ++k) {
        const uint32_t ret = AudAoSetMapByInPortID(pairs[k][0], pairs[k][1], connect != 0u ? 1u : 0u);
        result = result != 0u ? result : ret;
    }
    return result;
}

void audao::ResetDevStreamState()
{
    // Flags and summary are cleared together. If the summary stayed at 1, the next connect would
    // compute 1, see no change and skip the queue flush.
    std::memset(g_autoMicOut, 0, sizeof(g_autoMicOut));
    g_autoMicOutState = 0u;
}

extern "C" uint32_t AudAoGetMatrixFormat(uint32_t *rate, uint32_t *frameLen)
{
    return OnMatrix(nullptr, AUDAO_ERR_NO_MATRIX, [&](AcmMatrix *m) { return AcmMatrix_GetFormat(m, rate, frameLen); });
}

extern "C" uint32_t AudAoGetInPortFill(uint32_t port, uint32_t *samples)
{
    if (samples == nullptr) {
        return AUDAO_ERR_PARAM;
    }
    return OnMatrix(nullptr, AUDAO_ERR_NO_MATRIX, [&](AcmMatrix *m) {
        // The status record starts zeroed and carries the port number in and the write position
        // out. Without a matrix this body does not run and the caller's variable keeps its old
        // value.
        AcmMatrixInPortStatus st = {};
        st.portId = port;
        const uint32_t ret = AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_GET_IN_STATUS, &st);
        *samples = st.writePos;
        return ret;
    });
}

extern "C" uint32_t AudAoFillInPortForTest(uint32_t port, const int16_t *data, uint32_t samples)
{
    return OnMatrix(nullptr, AUDAO_ERR_NO_MATRIX, [&](AcmMatrix *m) {
        // The zeroed entry has copy flag 0 and no release callback, so the matrix copies the
        // samples during the call and the buffer stays the caller's. The cast only fits the
        // entry's non-const pointer; this code writes nothing through it.
        static AcmMatrixInData in;
        std::memset(&in, 0, sizeof(in));
        in.entryNum = 1u;
        in.entries[0].portId = port;
        in.entries[0].data = const_cast<int16_t *>(data);
        in.entries[0].sampleNum = samples;
        return AcmMatrix_FillData(m, &in);
    });
}
