/*
 * Keeps a clock, a list of armed events and a log of calls behind one mutex, and answers the time
 * service calls from them. SetEvent adds to the armed list and KillEvent removes from it, while
 * FireTick and FireAll play the timer by calling the armed callbacks. The query methods return
 * copies, so a test can inspect them without holding the lock. The guard at the end puts a fake in
 * force for a scope.
 */
#include "support/FakeTimeServices.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

constexpr std::uint32_t kMessageValue = 0;
constexpr std::uintptr_t kReservedWord = 0;

} // namespace

FakeTimeServices::FakeTimeServices(TIMECAPS Caps) : FCaps(Caps) {}

std::uint32_t FakeTimeServices::GetTime()
{
    const std::lock_guard lock(FMutex);
    return FTime;
}

std::uint32_t FakeTimeServices::GetDevCaps(TIMECAPS* Caps, std::uint32_t Size)
{
    const std::lock_guard lock(FMutex);
    // Logged before the checks, so refused calls show up in DevCapsSizes too.
    FDevCapsSizes.push_back(Size);
    if (Caps == nullptr || Size < sizeof(TIMECAPS) || FFailDevCaps)
        return TIMERR_NOCANDO;
    *Caps = FCaps;
    return TIMERR_NOERROR;
}

std::uint32_t FakeTimeServices::BeginPeriod(std::uint32_t Period)
{
    const std::lock_guard lock(FMutex);
    FCalls.push_back({TimeCallKind::BeginPeriod, Period});
    return TIMERR_NOERROR;
}

std::uint32_t FakeTimeServices::EndPeriod(std::uint32_t Period)
{
    const std::lock_guard lock(FMutex);
    const auto count = [&](TimeCallKind Kind) {
        return std::count(FCalls.begin(), FCalls.end(), TimeCall{Kind, Period});
    };
    // Counted before this call is logged, so that it does not count against itself. After raises
    // of 1 and 1 and one end of 1, the counts are 2 and 1 and another end succeeds; the one after
    // that finds 2 and 2 and is refused.
    const bool outstanding = count(TimeCallKind::BeginPeriod) > count(TimeCallKind::EndPeriod);
    // A refused end is logged as well, which is how PeriodsBalanced can notice it.
    FCalls.push_back({TimeCallKind::EndPeriod, Period});
    return outstanding ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

std::uint32_t FakeTimeServices::SetEvent(std::uint32_t Delay, std::uint32_t Resolution,
                                         LPTIMECALLBACK Callback, std::uintptr_t User,
                                         std::uint32_t EventType)
{
    const std::lock_guard lock(FMutex);
    SetEventCall call{Delay, Resolution, Callback, User, EventType, 0};
    const bool fail = FFailNextSetEvent || FFailEverySetEvent || Callback == nullptr || Delay == 0;
    // Any call uses up the single failure, even one that would have failed anyway for a null
    // callback or a zero delay.
    FFailNextSetEvent = false;
    if (!fail) {
        // Only a successful call takes a new id, so failures leave no gaps: success, failure,
        // success answers 1, 0, 2.
        call.Id = ++FLastId;
        FArmed.push_back(call);
    }
    FSetEventCalls.push_back(call);
    FCalls.push_back({TimeCallKind::SetEvent, call.Id});
    return call.Id;
}

std::uint32_t FakeTimeServices::KillEvent(std::uint32_t TimerID)
{
    const std::lock_guard lock(FMutex);
    // Logged before the lookup, so killing an unknown or already killed id still appears in
    // KillEventCalls.
    FCalls.push_back({TimeCallKind::KillEvent, TimerID});
    const auto armed = std::find_if(FArmed.begin(), FArmed.end(),
                                    [&](const SetEventCall& Event) { return Event.Id == TimerID; });
    if (armed == FArmed.end())
        return TIMERR_NOCANDO;
    FArmed.erase(armed);
    return TIMERR_NOERROR;
}

void FakeTimeServices::SetTime(std::uint32_t Ms)
{
    const std::lock_guard lock(FMutex);
    FTime = Ms;
}

void FakeTimeServices::Advance(std::uint32_t Ms)
{
    const std::lock_guard lock(FMutex);
    FTime += Ms; // unsigned: wraps like the real clock
}

void FakeTimeServices::SetDevCaps(TIMECAPS Caps)
{
    const std::lock_guard lock(FMutex);
    FCaps = Caps;
}

void FakeTimeServices::FailDevCaps(bool Fail)
{
    const std::lock_guard lock(FMutex);
    FFailDevCaps = Fail;
}

std::vector<std::uint32_t> FakeTimeServices::DevCapsSizes() const
{
    const std::lock_guard lock(FMutex);
    return FDevCapsSizes;
}

void FakeTimeServices::FailNextSetEvent()
{
    const std::lock_guard lock(FMutex);
    FFailNextSetEvent = true;
}

void FakeTimeServices::FailEverySetEvent(bool Fail)
{
    const std::lock_guard lock(FMutex);
    FFailEverySetEvent = Fail;
}

std::vector<TimeCall> FakeTimeServices::Calls() const
{
    const std::lock_guard lock(FMutex);
    return FCalls;
}

std::vector<TimeCall> FakeTimeServices::PeriodCalls() const
{
    const std::lock_guard lock(FMutex);
    std::vector<TimeCall> periods;
    std::copy_if(FCalls.begin(), FCalls.end(), std::back_inserter(periods), [](const TimeCall& Call) {
        return Call.Kind == TimeCallKind::BeginPeriod || Call.Kind == TimeCallKind::EndPeriod;
    });
    return periods;
}

bool FakeTimeServices::PeriodsBalanced() const
{
    // The mutex is not taken here because PeriodCalls takes it, and a std::mutex must not be
    // locked twice by one thread. The same holds for RaisedPeriods.
    std::map<std::uint32_t, int> raised;
    for (const TimeCall& call : PeriodCalls()) {
        int& count = raised[call.Value];
        count += call.Kind == TimeCallKind::BeginPeriod ? 1 : -1;
        // An end ahead of its raise fails at once, even if a later raise would bring the sum back
        // to 0. Raise 1, raise 5, end 1 passes this test but fails the final one, as 5 is left at
        // 1.
        if (count < 0)
            return false;
    }
    return std::all_of(raised.begin(), raised.end(), [](const auto& Entry) { return Entry.second == 0; });
}

int FakeTimeServices::RaisedPeriods() const
{
    int raised = 0;
    // Values are netted together, so raise 1 followed by end 5 gives 0 here although
    // PeriodsBalanced is false. Unmatched ends can take the result below 0.
    for (const TimeCall& call : PeriodCalls())
        raised += call.Kind == TimeCallKind::BeginPeriod ? 1 : -1;
    return raised;
}

std::vector<SetEventCall> FakeTimeServices::SetEventCalls() const
{
    const std::lock_guard lock(FMutex);
    return FSetEventCalls;
}

std::vector<std::uint32_t> FakeTimeServices::KillEventCalls() const
{
    const std::lock_guard lock(FMutex);
    std::vector<std::uint32_t> ids;
    for (const TimeCall& call : FCalls)
        if (call.Kind == TimeCallKind::KillEvent)
            ids.push_back(call.Value);
    return ids;
}

std::vector<std::uint32_t> FakeTimeServices::ArmedEvents() const
{
    const std::lock_guard lock(FMutex);
    std::vector<std::uint32_t> ids;
    for (const SetEventCall& event : FArmed)
        ids.push_back(event.Id);
    return ids;
}

std::optional<SetEventCall> FakeTimeServices::ArmedEvent(std::uint32_t Id) const
{
    const std::lock_guard lock(FMutex);
    for (const SetEventCall& event : FArmed)
        if (event.Id == Id)
            return event;
    return std::nullopt;
}

bool FakeTimeServices::FireTick(std::uint32_t Id)
{
    // ArmedEvent returns a copy and releases the mutex, so the callback can kill its own event or
    // arm others without deadlock or a dangling reference.
    const std::optional<SetEventCall> event = ArmedEvent(Id);
    if (!event)
        return false;
    event->Callback(Id, kMessageValue, event->User, kReservedWord, kReservedWord);
    return true;
}

std::size_t FakeTimeServices::FireAll()
{
    std::size_t fired = 0;
    // The ids are a snapshot, so an event armed by a callback waits for the next FireAll. With 1,
    // 2 and 3 armed, if the callback of 1 kills 2, then 1 and 3 fire and the answer is 2.
    for (const std::uint32_t id : ArmedEvents())
        if (FireTick(id))
            ++fired;
    return fired;
}

// The services in force are captured before the body replaces them; nested guards must therefore
// end in reverse order, as scopes do.
ScopedFakeTimeServices::ScopedFakeTimeServices(FakeTimeServices& Fake) : FPrevious(CurrentTimeServices())
{
    SetTimeServices(&Fake);
}

ScopedFakeTimeServices::~ScopedFakeTimeServices()
{
    SetTimeServices(&FPrevious);
}
