// TMMTimer: a non-visual component that calls OnTimer from a timer thread, every
// Interval milliseconds or once after Interval milliseconds, asking for an accuracy of
// Resolution milliseconds.
#pragma once

#include "platform/Component.h"
#include "platform/TimeServices.h"

#include <cstdint>

enum class TTimerEventKind : std::uint8_t { ekOneShot, ekPeriodic };

class TMMTimer : public TComponent {
public:
    explicit TMMTimer(QObject* AOwner);
    ~TMMTimer() override;

    // Every accepted write stores the new value, then kills the running event and arms a
    // new one if the timer may run. A refused write changes nothing and reports nothing.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    TTimerEventKind EventKind() const { return FEventKind; }
    void SetEventKind(TTimerEventKind Value);
    std::uint32_t Interval() const { return FInterval; }
    void SetInterval(std::uint32_t Value);
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent Value);
    std::uint32_t Resolution() const { return FResolution; }
    void SetResolution(std::uint32_t Value);
    std::uint32_t MinResolution() const { return FMinResolution; }
    std::uint32_t MaxResolution() const { return FMaxResolution; }

    // Calls OnTimer with this component as the sender, if it is assigned.
    virtual void DoTimer();

private:
    static void TimerCallback(std::uint32_t uTimerID, std::uint32_t uMsg, std::uintptr_t dwUser,
                              std::uintptr_t dw1, std::uintptr_t dw2);
    void UpdateTimer();

    bool FEnabled;
    TTimerEventKind FEventKind;
    std::uint32_t FTimerID;
    std::uint32_t FInterval;
    std::uint32_t FMinResolution;
    std::uint32_t FMaxResolution;
    TNotifyEvent FOnTimer;
    std::uint32_t FPeriod;
    std::uint32_t FResolution;
};
