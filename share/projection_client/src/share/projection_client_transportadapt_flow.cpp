/*
 * The receive bandwidth the client asks the room device for while BYOM video comes in: a state
 * machine that steps between 4, 3, 2 and 1 Mbit/s by the loss the receive statistics report,
 * down quickly on loss and back up only after the network stayed clean for a while.
 *
 * The machine is fed from the control task (activation, stop, the statistics tick) and from the
 * OS timer thread (the end of the active wait); one lock keeps the feeds apart. Stopping the
 * active timer under that lock is safe: the timer layer releases a timer on its own thread and
 * never waits for a running callback, and a callback of a timer that was already replaced finds
 * another generation and feeds nothing.
 */
#include <cstddef>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "projection_client_internal.h"
#include "projection_client_transportadapt.h"
#include "session_links.h"
#include "vyra_os_timer.h"

namespace {

/* The machine's lines are traces: written at a level the library log leaves out. */
constexpr uint32_t kTraceLevel = 5u;
#define ESM_TRACE(...) PC_LOG(kTraceLevel, __VA_ARGS__)

constexpr uint32_t kActiveWaitMs = 4000u;

enum Event : uint32_t {
    DIA_START = 0,
    DIA_ENTER_4M = 1,
    DIA_ENTER_3M = 2,
    DIA_ENTER_2M = 3,
    DIA_ENTER_1M = 4,
    DIA_LOST_0 = 5,
    DIA_LOST_5 = 6,
    DIA_LOST_10 = 7,
    DIA_LOST_25 = 8,
    DIA_STOP = 9,
    DIA_TIMER_OUT = 10,
    TRUN_DOWN_LEVEL = 11,
    kEventCount = 12,
};

const char *const kEventNames[kEventCount] = {
    "AIR_E_SMEVENT_DIA_START",    "AIR_E_SMEVENT_DIA_ENTER_4M", "AIR_E_SMEVENT_DIA_ENTER_3M",
    "AIR_E_SMEVENT_DIA_ENTER_2M", "AIR_E_SMEVENT_DIA_ENTER_1M", "AIR_E_SMEVENT_DIA_LOST_0",
    "AIR_E_SMEVENT_DIA_LOST_5",   "AIR_E_SMEVENT_DIA_LOST_10",  "AIR_E_SMEVENT_DIA_LOST_25",
    "AIR_E_SMEVENT_DIA_STOP",     "AIR_E_SMEVENT_DIA_TIMER_OUT", "AIR_E_SMEVENT_TRUN_DOWN_LEVEL",
};

/* The flow manager block, its fields in the original's order (108 bytes with a 4-byte handle). */
struct FlowManager {
    uint32_t state;
    uint32_t allowedBandwidth;
    uint32_t spare0;
    uint32_t history[FLOW_CTRL_HISTORY_LEN]; /* newest first */
    uint32_t historyCount;                   /* since the last reset, not capped */
    uint32_t spare1;
    uint32_t activity;
    OsRelTimerHandle activeTimer;
};
static_assert(offsetof(FlowManager, history) == 12 && offsetof(FlowManager, historyCount) == 92 &&
                  offsetof(FlowManager, activity) == 100 && offsetof(FlowManager, activeTimer) == 104,
              "flow manager field order");

struct Engine {
    std::mutex lock;
    FlowManager m{};
    /* Told to the active timer as its data: a callback of an older timer feeds nothing. */
    uintptr_t timerGeneration = 0u;
    uint32_t activeWaitMs = kActiveWaitMs;
};

Engine &E()
{
    static Engine *engine = new Engine;  // fed from the timer thread until the process ends
    return *engine;
}

double Score(uint32_t event)
{
    switch (event) {
        case DIA_LOST_5:
            return 20.0;
        case DIA_LOST_10:
            return 40.0;
        case DIA_LOST_25:
            return 60.0;
        default:
            return 0.0;
    }
}

/* The event as the newest history entry; the oldest of twenty falls out. */
void Record(FlowManager &m, uint32_t event)
{
    std::memmove(&m.history[1], &m.history[0], sizeof(m.history) - sizeof(m.history[0]));
    m.history[0] = event;
    ++m.historyCount;
}

/* The mean loss score of the newest n entries (at most the recorded ones and twenty). */
double Mean(const FlowManager &m, uint32_t n)
{
    uint32_t count = m.historyCount < FLOW_CTRL_HISTORY_LEN ? m.historyCount : FLOW_CTRL_HISTORY_LEN;
    if (n < count) {
        count = n;
    }
    if (count == 0u) {
        return 0.0;
    }
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += Score(m.history[i]);
    }
    const double mean = sum / count;
    ESM_TRACE("avage score %f", mean);
    return mean;
}

void ClearHistory(FlowManager &m)
{
    std::memset(m.history, 0, sizeof(m.history));
    m.historyCount = 0u;
}

/* An allowed climb keeps the two newest entries. */
void KeepTwoNewest(FlowManager &m)
{
    std::memset(&m.history[2], 0, sizeof(m.history) - 2u * sizeof(m.history[0]));
    m.historyCount = 2u;
}

/* ---- judges: 0 allows the move ---- */

using Judge = uint32_t (*)(FlowManager &m, uint32_t event);

uint32_t Pass(FlowManager &, uint32_t)
{
    return 0u;
}

uint32_t RecordAndPass(FlowManager &m, uint32_t event)
{
    Record(m, event);
    return 0u;
}

uint32_t RecordAndRefuse(FlowManager &m, uint32_t event)
{
    Record(m, event);
    return 1u;
}

void ActiveTimerFired(void *data);

/* Idle on DIA_START: the active wait begins. */
uint32_t StartActiveTimer(FlowManager &m, uint32_t)
{
    OsRelTimerHandle timer = OsCreateRelTimerM(ActiveTimerFired, OS_RELTIMER_MODE_ONCE, __LINE__, __FILE__);
    if (timer == nullptr) {
        ESM_TRACE("<Esm> activeTimer is NULL!");
        return 1u;
    }
    const uintptr_t generation = ++E().timerGeneration;
    if (OsStartRelTimer(timer, E().activeWaitMs, reinterpret_cast<void *>(generation)) != 0) {
        ESM_TRACE("<Esm> start timer failed!");
        if (OsStopRelTimerSafe(timer, nullptr, nullptr) != 0) {
            ESM_TRACE("<Esm> close timer failed!");
        }
        (void)OsFreeRelTimer(timer);
        return 1u;
    }
    m.activeTimer = timer;
    ESM_TRACE("<Esm> start activeTimer.");
    return 0u;
}

uint32_t DownJudge(FlowManager &m, uint32_t event)
{
    ESM_TRACE("<Esm> AirEsmEntryDownJudge enter...");
    Record(m, event);
    if (m.historyCount < 2u) {
        ESM_TRACE("<Esm> AirEsmEntryDownJudge:state num is little than 2,stateNum=%u", m.historyCount);
        return 1u;
    }
    const double mean = Mean(m, 2u);
    if (mean < 2.0) {
        ESM_TRACE("<Esm> AirEsmEntryDownJudge:state=%d", 0);
        return 1u;
    }
    ESM_TRACE("<Esm> AirEsmEntryDownJudge:state=%d", mean < 5.0 ? 1 : 2);
    ClearHistory(m);
    return 0u;
}

uint32_t TriflingJudge(FlowManager &m, uint32_t event)
{
    ESM_TRACE("<Esm> AirEsmEntryTriflingKeepJudge enter...");
    Record(m, event);
    if (m.historyCount < FLOW_CTRL_HISTORY_LEN) {
        ESM_TRACE("<Esm> AirEsmEntryTriflingKeepJudge:state num is little than 20,stateNum=%u", m.historyCount);
        return 1u;
    }
    const double mean = Mean(m, FLOW_CTRL_HISTORY_LEN);
    if (mean < 2.0) {
        ESM_TRACE("<Esm> AirEsmEntryTriflingKeepJudge:state=%d", 0);
        return 1u;
    }
    ESM_TRACE("<Esm> AirEsmEntryTriflingKeepJudge:state=%d", mean < 5.0 ? 1 : 2);
    ClearHistory(m);
    return 0u;
}

struct UpRule {
    const char *name;
    uint32_t bandwidthAbove;
    uint32_t countNeeded;
    double meanBelow;
    bool logsEnter;
    const char *countText;
};

uint32_t UpJudge(FlowManager &m, uint32_t event, const UpRule &rule)
{
    if (rule.logsEnter) {
        ESM_TRACE("<Esm> %s enter...", rule.name);
    }
    Record(m, event);
    if (m.allowedBandwidth <= rule.bandwidthAbove) {
        ESM_TRACE("<Esm> %s:bandwidth is too little=%d", rule.name, static_cast<int>(m.allowedBandwidth));
        return 1u;
    }
    if (m.historyCount < rule.countNeeded) {
        ESM_TRACE("<Esm> %s:%s, stateNum=%u", rule.name, rule.countText, m.historyCount);
        return 1u;
    }
    if (Mean(m, FLOW_CTRL_HISTORY_LEN) >= rule.meanBelow) {
        ESM_TRACE("<Esm> %s:network is not good!", rule.name);
        return 1u;
    }
    KeepTwoNewest(m);
    return 0u;
}

uint32_t Up4MJudge(FlowManager &m, uint32_t event)
{
    static const UpRule rule{"AirEsmEntryUp4MJudge", 4095u, 90u, 2.0, false, "state num != 90"};
    return UpJudge(m, event, rule);
}

uint32_t Up3MJudge(FlowManager &m, uint32_t event)
{
    static const UpRule rule{"AirEsmEntryUp3MJudge", 3071u, 20u, 2.0, true, "state num is little than 20"};
    return UpJudge(m, event, rule);
}

uint32_t Up2MJudge(FlowManager &m, uint32_t event)
{
    static const UpRule rule{"AirEsmEntryUp2MJudge", 2147u, 20u, 5.0, true, "state num is little than 20"};
    return UpJudge(m, event, rule);
}

/* ---- states ---- */

struct Transition {
    uint32_t event;
    Judge judge;
    uint32_t to;
};

struct StateInfo {
    const char *name;
    uint32_t levelBandwidth;  /* what a level state writes into the caller's word; 0 for none */
    const Transition *rows;
    size_t rowCount;
};

constexpr Transition kIdleRows[] = {{DIA_START, StartActiveTimer, FLOW_STATE_ACTIVE}};
constexpr Transition kActiveRows[] = {
    {DIA_ENTER_4M, Pass, FLOW_STATE_4M}, {DIA_ENTER_3M, Pass, FLOW_STATE_3M},   {DIA_ENTER_2M, Pass, FLOW_STATE_2M},
    {DIA_ENTER_1M, Pass, FLOW_STATE_1M}, {DIA_TIMER_OUT, Pass, FLOW_STATE_IDLE},
};
constexpr Transition k4MRows[] = {
    {DIA_ENTER_2M, Pass, FLOW_STATE_2M},          {DIA_ENTER_3M, Pass, FLOW_STATE_3M},
    {TRUN_DOWN_LEVEL, Pass, FLOW_STATE_3M},       {DIA_LOST_25, RecordAndPass, FLOW_STATE_3M},
    {DIA_LOST_10, DownJudge, FLOW_STATE_3M},      {DIA_LOST_5, TriflingJudge, FLOW_STATE_3M},
    {DIA_LOST_0, RecordAndRefuse, FLOW_STATE_4M}, {DIA_STOP, Pass, FLOW_STATE_IDLE},
};
constexpr Transition k3MRows[] = {
    {DIA_ENTER_2M, Pass, FLOW_STATE_2M},     {TRUN_DOWN_LEVEL, Pass, FLOW_STATE_2M},
    {DIA_LOST_25, RecordAndPass, FLOW_STATE_2M}, {DIA_LOST_10, DownJudge, FLOW_STATE_2M},
    {DIA_LOST_5, TriflingJudge, FLOW_STATE_2M},  {DIA_LOST_0, Up4MJudge, FLOW_STATE_4M},
    {DIA_STOP, Pass, FLOW_STATE_IDLE},
};
constexpr Transition k2MRows[] = {
    {DIA_LOST_25, DownJudge, FLOW_STATE_1M},    {DIA_LOST_10, DownJudge, FLOW_STATE_1M},
    {DIA_LOST_5, TriflingJudge, FLOW_STATE_1M}, {DIA_LOST_0, Up3MJudge, FLOW_STATE_3M},
    {DIA_STOP, Pass, FLOW_STATE_IDLE},
};
constexpr Transition k1MRows[] = {
    {DIA_LOST_25, RecordAndRefuse, FLOW_STATE_1M}, {DIA_LOST_10, RecordAndRefuse, FLOW_STATE_1M},
    {DIA_LOST_5, RecordAndRefuse, FLOW_STATE_1M},  {DIA_LOST_0, Up2MJudge, FLOW_STATE_2M},
    {DIA_STOP, Pass, FLOW_STATE_IDLE},
};

template <size_t N> constexpr size_t Count(const Transition (&)[N])
{
    return N;
}

const StateInfo kStates[] = {
    {"Air_Idel", 0u, kIdleRows, Count(kIdleRows)},  {"Air_Active", 0u, kActiveRows, Count(kActiveRows)},
    {"Air_4M", 4096u, k4MRows, Count(k4MRows)},     {"Air_3M", 3072u, k3MRows, Count(k3MRows)},
    {"Air_2M", 2148u, k2MRows, Count(k2MRows)},     {"Air_1M", 1074u, k1MRows, Count(k1MRows)},
};
static_assert(sizeof(kStates) / sizeof(kStates[0]) == FLOW_STATE_COUNT, "one record per state");

const char *const kLevelTexts[FLOW_STATE_COUNT] = {"", "", "4M", "3M", "2M", "1M"};

/* The active wait's timer goes with the state: stopped and freed. */
void CloseActiveTimer(FlowManager &m)
{
    if (m.activeTimer == nullptr) {
        ESM_TRACE("<Esm> Timer not exist!");
        return;
    }
    if (OsStopRelTimerSafe(m.activeTimer, nullptr, nullptr) != 0) {
        ESM_TRACE("<Esm> close timer failed!");
    }
    (void)OsFreeRelTimer(m.activeTimer);
    m.activeTimer = nullptr;
}

void Leave(FlowManager &m, uint32_t state)
{
    switch (state) {
        case FLOW_STATE_IDLE:
            ESM_TRACE("<Esm> leave idel");
            break;
        case FLOW_STATE_ACTIVE:
            ESM_TRACE("<Esm> leave active");
            CloseActiveTimer(m);
            break;
        default:
            ESM_TRACE("<Esm> leave %s", kLevelTexts[state]);
            break;
    }
}

uint32_t Enter(FlowManager &m, uint32_t state, uint32_t *argument)
{
    switch (state) {
        case FLOW_STATE_IDLE:
            ESM_TRACE("<Esm> enter idel");
            m = FlowManager{};
            m.state = FLOW_STATE_IDLE;
            return 0u;
        case FLOW_STATE_ACTIVE:
            ESM_TRACE("enter active");
            m.activity = 0u;
            return 0u;
        default:
            ESM_TRACE("<Esm> enter %s", kLevelTexts[state]);
            if (argument == nullptr) {
                ESM_TRACE("Bandwidth is null!");
                return 1u;
            }
            *argument = kStates[state].levelBandwidth;
            return 0u;
    }
}

/* One event through the current state's transitions (the engine's lock held). */
uint32_t Feed(FlowManager &m, uint32_t event, uint32_t *argument)
{
    if (m.state >= FLOW_STATE_COUNT || event >= kEventCount) {
        ESM_TRACE("<Esm> null param ptr");
        return 1u;
    }
    const StateInfo &from = kStates[m.state];
    uint32_t refusals = 0u;
    for (size_t i = 0; i < from.rowCount; ++i) {
        const Transition &row = from.rows[i];
        if (row.event != event) {
            continue;
        }
        if (row.judge(m, event) != 0u) {
            ++refusals;
            ESM_TRACE("<Esm> Judged NOK, times:%u", refusals);
            continue;
        }
        const uint32_t fromState = m.state;
        Leave(m, fromState);
        const uint32_t result = Enter(m, row.to, argument);
        m.state = row.to;
        if (fromState != row.to) {
            ESM_TRACE("<Esm> [AIR_STATE_JUMP_END]\n\tEvent = %u %s\n\tState = FROM %s TO %s", event,
                      kEventNames[event], from.name, kStates[row.to].name);
        }
        return result;
    }
    return 1u;
}

void ActiveTimerFired(void *data)
{
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    uint32_t ret = 1u;
    {
        std::lock_guard<std::mutex> guard(E().lock);
        if (reinterpret_cast<uintptr_t>(data) != E().timerGeneration || E().m.activeTimer == nullptr) {
            return;  // a wait that already ended
        }
        ret = Feed(E().m, DIA_TIMER_OUT, nullptr);
    }
    ESM_TRACE("<Esm> flowCtrlActiveTimerOut:ret=%u", ret);
}

uint32_t LossEvent(uint32_t lossPercent)
{
    if (lossPercent >= 26u) {
        return DIA_LOST_25;
    }
    if (lossPercent >= 11u) {
        return DIA_LOST_10;
    }
    if (lossPercent >= 3u) {
        return DIA_LOST_5;
    }
    return DIA_LOST_0;
}

uint32_t LevelEvent(int32_t bandwidth)
{
    if (bandwidth >= 4097) {
        return DIA_ENTER_4M;
    }
    if (bandwidth >= 3073) {
        return DIA_ENTER_3M;
    }
    if (bandwidth >= 2149) {
        return DIA_ENTER_2M;
    }
    if (bandwidth >= 1075) {
        return DIA_ENTER_1M;
    }
    return DIA_START;
}

}  // namespace

uint32_t TransInitFlowManagers(void)
{
    std::lock_guard<std::mutex> guard(E().lock);
    FlowManager &m = E().m;
    if (m.activeTimer != nullptr) {
        (void)OsFreeRelTimer(m.activeTimer);
    }
    m = FlowManager{};
    m.state = FLOW_STATE_IDLE;
    m.allowedBandwidth = 0u;
    ESM_TRACE("<Esm> TransInitFlowManagers succuss");
    return 0u;
}

uint32_t TransActiveBandWidthCtrl(uint32_t bandwidth)
{
    std::lock_guard<std::mutex> guard(E().lock);
    FlowManager &m = E().m;
    m.allowedBandwidth = 4096u;
    uint32_t ret = Feed(m, DIA_START, nullptr);
    ESM_TRACE("<Esm> activeBandWidthCtrl:ret=%u, bandwidth=%d", ret, static_cast<int>(bandwidth));
    uint32_t word = bandwidth;
    ret = Feed(m, LevelEvent(static_cast<int32_t>(bandwidth)), &word);
    ESM_TRACE("<Esm> activeBandWidthCtrl:ret=%u", ret);
    return ret;
}

uint32_t TransSessionStop(void)
{
    uint32_t word = 0u;
    uint32_t ret;
    {
        std::lock_guard<std::mutex> guard(E().lock);
        ret = Feed(E().m, DIA_STOP, &word);
    }
    ESM_TRACE("<Esm> SessionDesStatus stop!ret=%u", ret);
    return ret;
}

uint32_t FlowCtrlBandWidthCalc(uint32_t lossPercent, uint32_t *bandwidth)
{
    if (bandwidth == nullptr) {
        ESM_TRACE("<Esm> FlowCtrlBandWidthCalc:Invalid Param!");
        return 1u;
    }
    std::lock_guard<std::mutex> guard(E().lock);
    FlowManager &m = E().m;
    const uint32_t before = m.state;
    uint32_t level = *bandwidth;
    const uint32_t ret = Feed(m, LossEvent(lossPercent), &level);
    /* Only a change of level tells the caller a new bandwidth. */
    if (m.state != before && kStates[m.state].levelBandwidth != 0u) {
        *bandwidth = level;
    }
    return ret;
}

FlowCtrlView TransFlowCtrlViewForTest(void)
{
    std::lock_guard<std::mutex> guard(E().lock);
    const FlowManager &m = E().m;
    FlowCtrlView view{};
    view.state = m.state;
    view.allowedBandwidth = m.allowedBandwidth;
    view.historyCount = m.historyCount;
    std::memcpy(view.history, m.history, sizeof(view.history));
    view.timerArmed = m.activeTimer != nullptr;
    return view;
}

void TransFlowCtrlSeamSetActiveWait(uint32_t ms)
{
    std::lock_guard<std::mutex> guard(E().lock);
    E().activeWaitMs = ms != 0u ? ms : kActiveWaitMs;
}

void TransFlowCtrlExpireTimerForTest(void)
{
    uintptr_t generation = 0u;
    {
        std::lock_guard<std::mutex> guard(E().lock);
        if (E().m.activeTimer == nullptr) {
            return;
        }
        generation = E().timerGeneration;
    }
    ActiveTimerFired(reinterpret_cast<void *>(generation));
}
