// TMMTimer on fake time services: what it asks of the services, in which order, and how
// it answers ticks fired by hand.
#include "MMTimer.h"

#include "platform/Exceptions.h"
#include "support/FakeTimeServices.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Device periods unlike the real services' ones, so that a value taken from the device shows.
constexpr TIMECAPS kCaps{5, 777};
// The failure tests compare the exception's message with this whole string, so the timer's wording
// must match it exactly.
const std::string kNoTimerText = "タイマーを取得できません";

// True when the raises and withdrawals come in pairs, each withdrawal with its raise's value.
bool PeriodsPairUp(const std::vector<TimeCall>& Periods)
{
    // An odd count means a raise is still outstanding. Leaving here also keeps the read of element
    // i + 1 below inside the vector.
    if (Periods.size() % 2 != 0)
        return false;
    // Walks the list two calls at a time. Begin 5, End 5, Begin 8, End 8 passes; Begin 5, Begin 8,
    // End 8, End 5 fails although it balances, because raises must not overlap.
    for (std::size_t i = 0; i < Periods.size(); i += 2) {
        if (Periods[i].Kind != TimeCallKind::BeginPeriod || Periods[i + 1].Kind != TimeCallKind::EndPeriod ||
            Periods[i].Value != Periods[i + 1].Value)
            return false;
    }
    return true;
}

// The message of the EOutOfResources that Write throws, or "" when it throws none.
std::string OutOfResourcesMessage(const std::function<void()>& Write)
{
    // Only EOutOfResources is turned into text; an exception of another type passes through and
    // fails the calling test. A message that is itself empty would read the same as no throw.
    try {
        Write();
    } catch (const EOutOfResources& error) {
        return error.Message();
    }
    return {};
}

// Fixture for the tests that need a single timer on a device with the periods in kCaps. A test
// creates its timer as a local, so the timer is gone before the fake services are taken down.
class MMTimerTest : public ::testing::Test {
protected:
    // The id of the one armed event; fails the test when there is not exactly one.
    std::uint32_t ArmedId() const
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
        // returns a value. With no armed event the result is 0, the id that the fake records for a
        // refused arming.
        const std::vector<std::uint32_t> armed = fake.ArmedEvents();
        EXPECT_EQ(armed.size(), 1U);
        return armed.empty() ? 0 : armed.front();
    }

    // The handler captures the fixture and writes to its counters, so it must not be called after
    // the fixture is gone.
    TNotifyEvent CountTicks()
    {
        return [this](TObject* Sender) {
            ++ticks;
            lastSender = Sender;
        };
    }

    // The order of these members matters: the fake is built before the guard that refers to it,
    // and destroyed after it.
    FakeTimeServices fake{kCaps};
    ScopedFakeTimeServices installed{fake};
    int ticks = 0;
    TObject* lastSender = nullptr;
};

TEST_F(MMTimerTest, ConstructionTakesTheDevicePeriodsAndStaysIdle)
{
    // The periods are taken from the device in the constructor. Interval starts at the longest
    // one, 777, and Resolution at the shortest, 5.
    const TMMTimer timer(nullptr);

    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.EventKind(), TTimerEventKind::ekPeriodic);
    EXPECT_EQ(timer.Interval(), kCaps.wPeriodMax);
    EXPECT_EQ(timer.MaxResolution(), kCaps.wPeriodMax);
    EXPECT_EQ(timer.Resolution(), kCaps.wPeriodMin);
    EXPECT_EQ(timer.MinResolution(), kCaps.wPeriodMin);
    EXPECT_FALSE(timer.OnTimer());
    // The device is asked once, with a structure size of 8 bytes. That query is not part of the
    // call log, which therefore still has to be empty on the next line.
    EXPECT_EQ(fake.DevCapsSizes(), std::vector<std::uint32_t>{8});
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(MMTimerTest, UnreadableDevicePeriodsFallBackToTheRealRange)
{
    // Must come before the timer is constructed, because the constructor is what reads the device
    // periods.
    fake.FailDevCaps(true);
    const TMMTimer timer(nullptr);

    EXPECT_EQ(timer.MinResolution(), 1U);
    EXPECT_EQ(timer.Resolution(), 1U);
    // The fallback maximum also becomes the starting Interval, just as a device's own maximum
    // does.
    EXPECT_EQ(timer.MaxResolution(), 1'000'000U);
    EXPECT_EQ(timer.Interval(), 1'000'000U);
}

TEST_F(MMTimerTest, BindingAHandlerAloneArmsAPeriodicEventOfTheDeviceMaximum)
{
    TMMTimer timer(nullptr);
    // A new timer is enabled already, so the handler is the last condition missing, and binding it
    // arms the event with no write to Enabled.
    timer.SetOnTimer(CountTicks());

    const std::vector<SetEventCall> sets = fake.SetEventCalls();
    ASSERT_EQ(sets.size(), 1U);
    EXPECT_EQ(sets[0].Delay, kCaps.wPeriodMax);
    EXPECT_EQ(sets[0].Resolution, kCaps.wPeriodMin);
    EXPECT_EQ(sets[0].EventType, TIME_PERIODIC);
    // The event carries the timer's address as its user value, which ties a tick to its component.
    EXPECT_EQ(sets[0].User, reinterpret_cast<std::uintptr_t>(&timer));
    EXPECT_NE(sets[0].Callback, nullptr);
    // The period is raised before the event is set. The SetEvent entry holds the id that the
    // service gave out, so it can only be filled in from the recorded call.
    const std::vector<TimeCall> expected{{TimeCallKind::BeginPeriod, kCaps.wPeriodMin},
                                         {TimeCallKind::SetEvent, sets[0].Id}};
    EXPECT_EQ(fake.Calls(), expected);
    EXPECT_EQ(fake.ArmedEvents(), std::vector<std::uint32_t>{sets[0].Id});
}

TEST_F(MMTimerTest, EveryTickCallsTheHandlerWithTheComponentAsSenderAndKeepsTheEvent)
{
    TMMTimer timer(nullptr);
    timer.SetOnTimer(CountTicks());
    const std::uint32_t id = ArmedId();
    // Taken after arming, so the comparison below shows that periodic ticks make no service calls
    // of their own: no kill, no new event, no change of period.
    const std::size_t callsBefore = fake.Calls().size();

    for (int tick = 0; tick < 3; ++tick)
        ASSERT_TRUE(fake.FireTick(id));

    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(lastSender, &timer);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(fake.Calls().size(), callsBefore);
    EXPECT_EQ(fake.ArmedEvents(), std::vector<std::uint32_t>{id});
}

TEST_F(MMTimerTest, DoTimerCallsTheHandlerOnlyWhenAssigned)
{
    TMMTimer timer(nullptr);
    // Disabled so that binding the handler below does not arm an event. The ticks counted here can
    // then come only from the direct calls, which work on a disabled timer too.
    timer.SetEnabled(false);
    timer.DoTimer();
    EXPECT_EQ(ticks, 0);

    timer.SetOnTimer(CountTicks());
    timer.DoTimer();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(lastSender, &timer);
    EXPECT_TRUE(fake.SetEventCalls().empty());
}

TEST_F(MMTimerTest, ReArmingKillsThenWithdrawsThenRaisesThenSets)
{
    TMMTimer timer(nullptr);
    timer.SetOnTimer(CountTicks());
    const std::uint32_t oldId = ArmedId();
    const std::size_t before = fake.Calls().size();

    // 8 lies above the device minimum of 5, so the write is accepted and the armed timer has to be
    // armed afresh.
    timer.SetResolution(8);

    const std::vector<TimeCall> calls = fake.Calls();
    // Cuts off the log of the first arming, leaving just the calls that the write to Resolution
    // caused.
    const std::vector<TimeCall> rearm(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
    const std::uint32_t newId = ArmedId();
    // The withdrawal has to name 5, the value that was raised, although Resolution is being
    // changed to 8. An EndPeriod with the new value would leave the old raise outstanding.
    const std::vector<TimeCall> expected{{TimeCallKind::KillEvent, oldId},
                                         {TimeCallKind::EndPeriod, kCaps.wPeriodMin},
                                         {TimeCallKind::BeginPeriod, 8},
                                         {TimeCallKind::SetEvent, newId}};
    EXPECT_EQ(rearm, expected);
    EXPECT_NE(newId, oldId);
}

TEST_F(MMTimerTest, ClearingTheHandlerDisarmsAndRebindingReArms)
{
    TMMTimer timer(nullptr);
    timer.SetOnTimer(CountTicks());

    // An empty handler disarms the timer but leaves Enabled true, which is why binding a handler
    // again is enough to arm it.
    timer.SetOnTimer({});
    EXPECT_TRUE(fake.ArmedEvents().empty());
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(fake.RaisedPeriods(), 0);

    timer.SetOnTimer(CountTicks());
    EXPECT_EQ(fake.ArmedEvents().size(), 1U);
    EXPECT_EQ(fake.RaisedPeriods(), 1);
}

TEST_F(MMTimerTest, EveryChangeOfALifetimeKeepsOneRaisePerArmedEvent)
{
    // Held by pointer so that the last step can destroy it while the fake lives on to be examined.
    auto timer = std::make_unique<TMMTimer>(nullptr);
    // The steps run in order on one timer, each starting from the state the one before left.
    // "destroy" must stay last: the loop dereferences the pointer for each step, and that step
    // empties it.
    const struct {
        const char* Step;
        std::function<void(TMMTimer&)> Apply;
    } steps[] = {
        {"bind a handler", [&](TMMTimer& t) { t.SetOnTimer(CountTicks()); }},
        {"disable", [](TMMTimer& t) { t.SetEnabled(false); }},
        {"change the resolution while disabled", [](TMMTimer& t) { t.SetResolution(9); }},
        {"enable", [](TMMTimer& t) { t.SetEnabled(true); }},
        {"change the interval", [](TMMTimer& t) { t.SetInterval(40); }},
        {"change the resolution", [](TMMTimer& t) { t.SetResolution(12); }},
        {"bind the handler again", [&](TMMTimer& t) { t.SetOnTimer(CountTicks()); }},
        {"switch to one-shot", [](TMMTimer& t) { t.SetEventKind(TTimerEventKind::ekOneShot); }},
        {"fire the one-shot tick", [&](TMMTimer&) { fake.FireAll(); }},
        {"enable the one-shot again", [](TMMTimer& t) { t.SetEnabled(true); }},
        {"switch to periodic", [](TMMTimer& t) { t.SetEventKind(TTimerEventKind::ekPeriodic); }},
        {"destroy", [&](TMMTimer&) { timer.reset(); }},
    };

    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        step.Apply(*timer);
        // The raise count follows the armed events: both are 1 while the timer is armed and 0
        // while it is disabled, after the one-shot tick and after destruction.
        EXPECT_EQ(fake.RaisedPeriods(), static_cast<int>(fake.ArmedEvents().size()));
        EXPECT_LE(fake.RaisedPeriods(), 1);
    }
    EXPECT_TRUE(fake.PeriodsBalanced());
    EXPECT_TRUE(PeriodsPairUp(fake.PeriodCalls()));
    EXPECT_TRUE(fake.ArmedEvents().empty());
    // Each arming costs one raise and one withdrawal. The steps above arm eight times (bind,
    // enable, interval, resolution, bind again, one-shot, enable again, periodic), which makes 16
    // period calls.
    EXPECT_EQ(fake.PeriodCalls().size(), 2 * fake.SetEventCalls().size());
}

// Writes to a timer armed with Interval 50 and Resolution 10 on a device whose minimum is 5.
// An accepted write kills the event and arms a new one, restarting the phase; a refused or
// same-value write leaves the event alone.
TEST(MMTimerWrites, AcceptedWritesRestartThePhaseAndOthersLeaveItAlone)
{
    // Being constexpr, these two can be read in the table's lambdas without a capture.
    constexpr std::uint32_t kInterval = 50;
    constexpr std::uint32_t kResolution = 10;
    // Two handlers that do the same, to show that a write to OnTimer restarts the phase whether
    // the handler is new or already bound. The other properties ignore a write of the value they
    // hold.
    const TNotifyEvent handler = [](TObject*) {};
    const TNotifyEvent otherHandler = [](TObject*) {};
    // Interval and Resolution are the values expected after the write, not the ones written:
    // "Interval below Resolution" writes 9 and still expects 50 and 10. The limit works one way
    // only: Interval may not go below Resolution, yet Resolution 80 is accepted while Interval
    // stays 50.
    const struct {
        const char* Write;
        std::function<void(TMMTimer&)> Apply;
        bool Restarts;
        std::uint32_t Interval;
        std::uint32_t Resolution;
    } cases[] = {
        {"Interval 60", [](TMMTimer& t) { t.SetInterval(60); }, true, 60, kResolution},
        {"Interval equal to Resolution", [](TMMTimer& t) { t.SetInterval(10); }, true, 10, kResolution},
        {"Interval below Resolution", [](TMMTimer& t) { t.SetInterval(9); }, false, kInterval, kResolution},
        {"Interval unchanged", [](TMMTimer& t) { t.SetInterval(kInterval); }, false, kInterval, kResolution},
        {"Resolution 20", [](TMMTimer& t) { t.SetResolution(20); }, true, kInterval, 20},
        {"Resolution equal to Min", [](TMMTimer& t) { t.SetResolution(5); }, true, kInterval, 5},
        {"Resolution below Min", [](TMMTimer& t) { t.SetResolution(4); }, false, kInterval, kResolution},
        {"Resolution above Interval", [](TMMTimer& t) { t.SetResolution(80); }, true, kInterval, 80},
        {"Resolution unchanged", [](TMMTimer& t) { t.SetResolution(kResolution); }, false, kInterval, kResolution},
        {"Enabled unchanged", [](TMMTimer& t) { t.SetEnabled(true); }, false, kInterval, kResolution},
        {"EventKind unchanged", [](TMMTimer& t) { t.SetEventKind(TTimerEventKind::ekPeriodic); }, false,
         kInterval, kResolution},
        {"EventKind one-shot", [](TMMTimer& t) { t.SetEventKind(TTimerEventKind::ekOneShot); }, true, kInterval,
         kResolution},
        {"the same OnTimer again", [&](TMMTimer& t) { t.SetOnTimer(handler); }, true, kInterval, kResolution},
        {"another OnTimer", [&](TMMTimer& t) { t.SetOnTimer(otherHandler); }, true, kInterval, kResolution},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Write);
        // Each row gets its own services, so the logs hold the calls of that row alone.
        FakeTimeServices fake(kCaps);
        const ScopedFakeTimeServices installed(fake);
        TMMTimer timer(nullptr);
        // With the timer disabled, the set-up writes arm nothing. Enabling it at the end makes the
        // single event whose id is kept as oldId, and no kill is on record before the write under
        // test.
        timer.SetEnabled(false);
        timer.SetInterval(kInterval);
        timer.SetResolution(kResolution);
        timer.SetOnTimer(handler);
        timer.SetEnabled(true);
        const std::uint32_t oldId = fake.ArmedEvents().at(0);
        const std::vector<TimeCall> before = fake.Calls();

        c.Apply(timer);

        EXPECT_EQ(timer.Interval(), c.Interval);
        EXPECT_EQ(timer.Resolution(), c.Resolution);
        const std::vector<std::uint32_t> armed = fake.ArmedEvents();
        // ASSERT, because armed[0] is read in both branches below.
        ASSERT_EQ(armed.size(), 1U);
        if (c.Restarts) {
            EXPECT_EQ(fake.KillEventCalls(), std::vector<std::uint32_t>{oldId});
            EXPECT_NE(armed[0], oldId);
            const SetEventCall rearmed = *fake.ArmedEvent(armed[0]);
            EXPECT_EQ(rearmed.Delay, c.Interval);
            EXPECT_EQ(rearmed.Resolution, c.Resolution);
        } else {
            // A refused or same-value write must not touch the services at all, so the whole log
            // is compared and not just the armed id.
            EXPECT_EQ(fake.Calls(), before);
            EXPECT_EQ(armed[0], oldId);
        }
    }
}

// The main window's timer is set up by writing Enabled False, Interval 33, OnTimer and
// Resolution 1, in that order; what it ends with depends on the device's minimum period.
struct DescriptionCase {
    // The first field is the input given to the fake device; the other two are the settings
    // expected once the writes are done.
    std::uint32_t DevicePeriodMin;
    std::uint32_t Resolution;
    std::uint32_t Interval;
};

// Holds no services of its own, unlike MMTimerTest, because the device's minimum differs with each
// parameter and must be known when the fake is built.
class MMTimerDescription : public ::testing::TestWithParam<DescriptionCase> {};

// Also the Interval expected when the write of 33 is refused, since a new timer starts at the
// device's maximum.
constexpr std::uint32_t kDescriptionDeviceMax = 1000;

TEST_P(MMTimerDescription, GameTimerSettingsDependOnTheDeviceMinimum)
{
    const DescriptionCase c = GetParam();
    FakeTimeServices fake({c.DevicePeriodMin, kDescriptionDeviceMax});
    const ScopedFakeTimeServices installed(fake);
    TMMTimer timer(nullptr);

    // Resolution starts at the device minimum, and that decides which writes are accepted. With
    // minimum 10, Interval 33 is taken but Resolution 1 is refused and stays 10. With minimum 40,
    // 33 is below the Resolution of 40 and is refused too, so Interval stays 1000. With minimum 0
    // or 1, both are taken.
    timer.SetEnabled(false);
    timer.SetInterval(33);
    timer.SetOnTimer([](TObject*) {});
    timer.SetResolution(1);

    EXPECT_EQ(timer.Resolution(), c.Resolution);
    EXPECT_EQ(timer.Interval(), c.Interval);
    // The handler is bound but the timer is still disabled, so none of the four writes may have
    // armed an event.
    EXPECT_TRUE(fake.ArmedEvents().empty());

    timer.SetEnabled(true);
    const std::vector<SetEventCall> sets = fake.SetEventCalls();
    ASSERT_EQ(sets.size(), 1U);
    EXPECT_EQ(sets[0].Delay, c.Interval);
    EXPECT_EQ(sets[0].Resolution, c.Resolution);
    EXPECT_EQ(sets[0].EventType, TIME_PERIODIC);
    EXPECT_EQ(fake.RaisedPeriods(), 1);
}

INSTANTIATE_TEST_SUITE_P(DeviceMinimumPeriods, MMTimerDescription,
                         ::testing::Values(DescriptionCase{0, 1, 33}, DescriptionCase{1, 1, 33},
                                           DescriptionCase{10, 10, 33},
                                           DescriptionCase{40, 40, kDescriptionDeviceMax}));

TEST(MMTimerIdle, EnablingWithoutHandlerOrWithResolutionZeroIsSilent)
{
    // Enabled alone does not arm: a handler and a Resolution other than 0 are needed as well. Each
    // row leaves out one of these.
    const struct {
        const char* Why;
        bool BindHandler;
    } cases[] = {{"no handler", false}, {"resolution 0", true}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // Resolution 0 is reached through the device: with a minimum of 0, a new timer takes 0 as
        // its Resolution and nothing here writes another.
        FakeTimeServices fake({c.BindHandler ? 0U : kCaps.wPeriodMin, kCaps.wPeriodMax});
        const ScopedFakeTimeServices installed(fake);
        TMMTimer timer(nullptr);
        timer.SetEnabled(false);
        if (c.BindHandler)
            timer.SetOnTimer([](TObject*) {});

        EXPECT_NO_THROW(timer.SetEnabled(true));

        EXPECT_TRUE(timer.Enabled());
        // An idle timer must not raise the period either, so the log is expected to be empty and
        // not merely free of SetEvent calls.
        EXPECT_TRUE(fake.Calls().empty());
    }
}

// A one-shot timer ticks once and then reads disabled, whether or not its handler
// disables it itself; either way its event is killed once and its raise withdrawn once.
TEST(MMTimerOneShot, TicksOnceThenDisablesItself)
{
    for (const bool handlerDisables : {false, true}) {
        SCOPED_TRACE(handlerDisables ? "handler disables the timer" : "handler leaves it enabled");
        FakeTimeServices fake(kCaps);
        const ScopedFakeTimeServices installed(fake);
        // Declared before the timer because the handler refers to it, so it outlives the timer.
        int calls = 0;
        TMMTimer timer(nullptr);
        timer.SetEnabled(false);
        timer.SetEventKind(TTimerEventKind::ekOneShot);
        // The handler reaches the timer through Sender. In the second pass it disables the timer
        // while its tick is still being handled, so the timer's own disabling afterwards finds
        // nothing left to do.
        timer.SetOnTimer([&](TObject* Sender) {
            ++calls;
            if (handlerDisables)
                static_cast<TMMTimer*>(Sender)->SetEnabled(false);
        });
        timer.SetEnabled(true);
        const std::uint32_t id = fake.ArmedEvents().at(0);
        ASSERT_EQ(fake.ArmedEvent(id)->EventType, TIME_ONESHOT);

        ASSERT_TRUE(fake.FireTick(id));

        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(timer.Enabled());
        EXPECT_TRUE(fake.ArmedEvents().empty());
        // The event is gone, so firing its id again is refused and the handler's count stays at 1.
        EXPECT_FALSE(fake.FireTick(id));
        EXPECT_EQ(calls, 1);
        // The list must hold the id exactly once; a second kill, after the handler's own, would
        // show here.
        EXPECT_EQ(fake.KillEventCalls(), std::vector<std::uint32_t>{id});
        const std::vector<TimeCall> periods{{TimeCallKind::BeginPeriod, kCaps.wPeriodMin},
                                            {TimeCallKind::EndPeriod, kCaps.wPeriodMin}};
        EXPECT_EQ(fake.PeriodCalls(), periods);
    }
}

TEST_F(MMTimerTest, AHandlerThatSwitchesToOneShotEndsTheTimerOnThatTick)
{
    TMMTimer timer(nullptr);
    // The switch re-arms the timer in the middle of a periodic tick. The timer looks at its kind
    // after the handler returns, finds it one-shot and disables itself, so the newly armed event
    // is killed before it can tick.
    timer.SetOnTimer([&](TObject* Sender) {
        ++ticks;
        static_cast<TMMTimer*>(Sender)->SetEventKind(TTimerEventKind::ekOneShot);
    });

    ASSERT_TRUE(fake.FireTick(ArmedId()));

    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_TRUE(fake.ArmedEvents().empty());
    EXPECT_TRUE(fake.PeriodsBalanced());
}

// A refused arming: the write keeps its new value, the timer stays idle with no raise left
// outstanding, and the next write that re-arms tries again.
TEST(MMTimerFailure, AFailedArmingThrowsAndLeavesTheTimerIdle)
{
    // Prepare brings the timer to the state before the write, Arm is the write whose arming is
    // refused, and Written tells whether the property kept the new value all the same.
    const struct {
        const char* Write;
        std::function<void(TMMTimer&)> Prepare;
        std::function<void(TMMTimer&)> Arm;
        std::function<bool(const TMMTimer&)> Written;
    } cases[] = {
        {"bind a handler", [](TMMTimer&) {}, [](TMMTimer& t) { t.SetOnTimer([](TObject*) {}); },
         [](const TMMTimer& t) { return bool(t.OnTimer()) && t.Enabled(); }},
        {"enable",
         [](TMMTimer& t) {
             // Disabled before the handler is bound, so that the preparation does not arm and the
             // refusal is left for the write under test.
             t.SetEnabled(false);
             t.SetOnTimer([](TObject*) {});
         },
         [](TMMTimer& t) { t.SetEnabled(true); }, [](const TMMTimer& t) { return t.Enabled(); }},
        {"change the interval", [](TMMTimer& t) { t.SetOnTimer([](TObject*) {}); },
         [](TMMTimer& t) { t.SetInterval(70); }, [](const TMMTimer& t) { return t.Interval() == 70; }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Write);
        FakeTimeServices fake(kCaps);
        const ScopedFakeTimeServices installed(fake);
        TMMTimer timer(nullptr);
        c.Prepare(timer);
        // Set after Prepare: in the interval row Prepare arms an event itself and would otherwise
        // use up the one refusal.
        fake.FailNextSetEvent();

        EXPECT_EQ(OutOfResourcesMessage([&] { c.Arm(timer); }), kNoTimerText);

        EXPECT_TRUE(c.Written(timer));
        EXPECT_TRUE(fake.ArmedEvents().empty());
        // The period is raised before the event is asked for, so a refusal has to withdraw that
        // raise again. In the interval row the old event and its raise are gone as well.
        EXPECT_EQ(fake.RaisedPeriods(), 0);
        EXPECT_TRUE(fake.PeriodsBalanced());
        // The fake records a refused request too, with 0 as its id.
        EXPECT_EQ(fake.SetEventCalls().back().Id, 0U);

        // Enabled still reads true after the failure, and writing the value it already has does
        // nothing, so it goes through false to make the second write arm.
        timer.SetEnabled(false);
        timer.SetEnabled(true);
        EXPECT_EQ(fake.ArmedEvents().size(), 1U);
        EXPECT_EQ(fake.RaisedPeriods(), 1);
    }
}

TEST(MMTimerFailure, TheErrorIsAnOutOfMemoryException)
{
    FakeTimeServices fake(kCaps);
    const ScopedFakeTimeServices installed(fake);
    TMMTimer timer(nullptr);
    fake.FailNextSetEvent();

    // Caught as EHeapException and then checked to be an EOutOfMemory, so a handler written for
    // either type receives the error.
    try {
        timer.SetOnTimer([](TObject*) {});
        FAIL() << "arming did not throw";
    } catch (const EHeapException& error) {
        EXPECT_NE(dynamic_cast<const EOutOfMemory*>(&error), nullptr);
        EXPECT_EQ(error.Message(), kNoTimerText);
    }
}

// Only an operation that arms can throw: with every arming refused, disabling, writes to
// a disabled timer, a one-shot's self-disable and destruction all go through.
TEST(MMTimerFailure, OperationsThatDoNotArmNeverThrow)
{
    FakeTimeServices fake(kCaps);
    const ScopedFakeTimeServices installed(fake);
    auto timer = std::make_unique<TMMTimer>(nullptr);
    timer->SetEventKind(TTimerEventKind::ekOneShot);
    timer->SetOnTimer([](TObject*) {});
    const std::uint32_t id = fake.ArmedEvents().at(0);
    // Set once the one-shot is armed, so that this event exists to be fired while every later
    // arming is refused.
    fake.FailEverySetEvent(true);

    EXPECT_NO_THROW(fake.FireTick(id));
    EXPECT_FALSE(timer->Enabled());
    // The one-shot tick has left the timer disabled, so these four writes only store their values.
    EXPECT_NO_THROW(timer->SetInterval(90));
    EXPECT_NO_THROW(timer->SetResolution(20));
    EXPECT_NO_THROW(timer->SetEventKind(TTimerEventKind::ekPeriodic));
    EXPECT_NO_THROW(timer->SetOnTimer([](TObject*) {}));
    // Shows that the refusal is really in force, without which the checks around it would prove
    // little. The write leaves Enabled true, so the next line is a real change back to false.
    EXPECT_THROW(timer->SetEnabled(true), EOutOfResources);
    EXPECT_NO_THROW(timer->SetEnabled(false));
    EXPECT_NO_THROW(timer.reset());
    EXPECT_TRUE(fake.PeriodsBalanced());
}

TEST_F(MMTimerTest, DestroyingAnArmedTimerKillsItsEventBeforeTheComponentGoes)
{
    auto timer = std::make_unique<TMMTimer>(nullptr);
    timer->SetOnTimer(CountTicks());
    const std::uint32_t id = ArmedId();
    // Starts as true, the failing value, so the test also fails if the signal never arrives.
    bool armedWhenComponentWent = true;
    std::vector<std::uint32_t> killsWhenComponentWent;
    // QObject emits destroyed from its own destructor, which runs after that of TMMTimer. What is
    // recorded here is thus the state that the timer's destructor left behind.
    QObject::connect(timer.get(), &QObject::destroyed, [&] {
        armedWhenComponentWent = !fake.ArmedEvents().empty();
        killsWhenComponentWent = fake.KillEventCalls();
    });

    timer.reset();

    EXPECT_FALSE(armedWhenComponentWent);
    EXPECT_EQ(killsWhenComponentWent, std::vector<std::uint32_t>{id});
    EXPECT_EQ(fake.RaisedPeriods(), 0);
    EXPECT_TRUE(PeriodsPairUp(fake.PeriodCalls()));
}

TEST_F(MMTimerTest, TheOwnerDestroysTheTimer)
{
    auto owner = std::make_unique<QObject>();
    // A plain pointer, because the owner deletes the timer; a unique_ptr would delete it a second
    // time. After owner.reset() it dangles, and only the QPointer may be asked.
    auto* timer = new TMMTimer(owner.get());
    const QPointer<TMMTimer> watch(timer);
    timer->SetOnTimer(CountTicks());
    const std::uint32_t id = ArmedId();
    EXPECT_EQ(timer->Owner(), owner.get());

    owner.reset();

    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(fake.KillEventCalls(), std::vector<std::uint32_t>{id});
    EXPECT_TRUE(fake.ArmedEvents().empty());
    EXPECT_TRUE(fake.PeriodsBalanced());
}

} // namespace
