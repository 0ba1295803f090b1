// TMMTimer: arms one timer event of the time services while it may run, and holds a
// raised timer period exactly as long as that event is armed.
//
// The component takes no lock. TimerCallback reads FOnTimer and FEventKind on the timer
// thread while the user-interface thread may write properties: the program keeps its
// writes on the user-interface thread while no tick runs, except Enabled, which the
// callback does not read for a periodic timer. Killing an event waits for a tick of it
// that is under way, so a periodic timer's tick never runs against a destroyed component.
#include "MMTimer.h"

#include "platform/Exceptions.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

// The event type handed to the time services, by event kind.
constexpr std::array<std::uint32_t, 2> kEventTypes{TIME_ONESHOT, TIME_PERIODIC};

constexpr const char* kNoTimerMessage = "タイマーを取得できません";

// Taken for the device's periods when they cannot be read: the real services' own range.
constexpr TIMECAPS kFallbackCaps{1, 1'000'000};

static_assert(sizeof(TIMECAPS) == 8, "the device capabilities record is two 32-bit periods");

} // namespace

TMMTimer::TMMTimer(QObject* AOwner)
    : TComponent(AOwner),
      FEnabled(true),
      FEventKind(TTimerEventKind::ekPeriodic),
      FTimerID(0),
      FInterval(0),
      FMinResolution(0),
      FMaxResolution(0),
      FOnTimer(),
      FPeriod(0),
      FResolution(0)
{
    // The result is not examined: a record that could not be filled keeps the fallback.
    TIMECAPS caps = kFallbackCaps;
    timeGetDevCaps(&caps, sizeof(TIMECAPS));
    FInterval = caps.wPeriodMax;
    FMaxResolution = caps.wPeriodMax;
    FResolution = caps.wPeriodMin;
    FMinResolution = caps.wPeriodMin;
    UpdateTimer();
}

TMMTimer::~TMMTimer()
{
    // Disabled directly and UpdateTimer run in every state: an armed event is killed and
    // its raised period withdrawn before the component goes.
    FEnabled = false;
    UpdateTimer();
}

void TMMTimer::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    UpdateTimer();
}

void TMMTimer::SetEventKind(TTimerEventKind Value)
{
    if (Value == FEventKind)
        return;
    FEventKind = Value;
    UpdateTimer();
}

void TMMTimer::SetInterval(std::uint32_t Value)
{
    if (Value == FInterval || Value < FResolution)
        return;
    FInterval = Value;
    UpdateTimer();
}

// Accepted always, so that binding the same handler again restarts the phase.
void TMMTimer::SetOnTimer(TNotifyEvent Value)
{
    FOnTimer = std::move(Value);
    UpdateTimer();
}

// Not tested against Interval: a resolution coarser than the interval is the caller's choice.
void TMMTimer::SetResolution(std::uint32_t Value)
{
    if (Value == FResolution || Value < FMinResolution)
        return;
    FResolution = Value;
    UpdateTimer();
}

void TMMTimer::DoTimer()
{
    if (FOnTimer)
        FOnTimer(this);
}

// Kills the running event, then arms a new one if the timer may run.
void TMMTimer::UpdateTimer()
{
    if (FTimerID != 0) {
        timeKillEvent(FTimerID);
        timeEndPeriod(FPeriod);
        FTimerID = 0;
    }
    if (FResolution != 0 && FEnabled && FOnTimer) {
        timeBeginPeriod(FResolution);
        FTimerID = timeSetEvent(FInterval, FResolution, &TMMTimer::TimerCallback,
                                reinterpret_cast<std::uintptr_t>(this),
                                kEventTypes[static_cast<std::size_t>(FEventKind)]);
        if (FTimerID == 0) {
            timeEndPeriod(FResolution);
            throw EOutOfResources(kNoTimerMessage);
        }
        FPeriod = FResolution;
    }
}

// On the timer thread. OnTimer and EventKind are read afresh, so that a handler that
// changes them takes effect on the same tick; the handler's exceptions are not caught here.
void TMMTimer::TimerCallback(std::uint32_t /*uTimerID*/, std::uint32_t /*uMsg*/, std::uintptr_t dwUser,
                             std::uintptr_t /*dw1*/, std::uintptr_t /*dw2*/)
{
    auto* const timer = reinterpret_cast<TMMTimer*>(dwUser);
    if (timer->FOnTimer)
        timer->FOnTimer(timer);
    if (timer->FEventKind == TTimerEventKind::ekOneShot)
        timer->SetEnabled(false);
}
