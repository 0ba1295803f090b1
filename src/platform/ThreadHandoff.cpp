#include "platform/ThreadHandoff.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define ZORBEL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZORBEL_TSAN 1
#endif
#endif

#ifdef ZORBEL_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace {

void ReleaseForHandoff(void* Token)
{
#ifdef ZORBEL_TSAN
    __tsan_release(Token);
#else
    (void)Token;
#endif
}

void AcquireFromHandoff(void* Token)
{
#ifdef ZORBEL_TSAN
    __tsan_acquire(Token);
#else
    (void)Token;
#endif
}

const QEvent::Type HandoffEventType = QEvent::Type(QEvent::registerEventType());

// The event carries the work; its own address is the token of the handoff. Qt deletes it
// on the receiving thread, after delivery or when the receiver goes first, and either way
// the work's captures are destroyed there only after the acquire.
class THandoffEvent final : public QEvent {
public:
    explicit THandoffEvent(std::function<void()> AWork) : QEvent(HandoffEventType), Work(std::move(AWork)) {}
    ~THandoffEvent() override { AcquireFromHandoff(this); }
    THandoffEvent(const THandoffEvent&) = delete;
    THandoffEvent& operator=(const THandoffEvent&) = delete;

    std::function<void()> Work;
};

} // namespace

THandoff::THandoff(QObject* Parent) : QObject(Parent) {}

QEvent::Type THandoff::EventType()
{
    return HandoffEventType;
}

void THandoff::Post(std::function<void()> Work)
{
    auto* Event = new THandoffEvent(std::move(Work));
    ReleaseForHandoff(Event);
    QCoreApplication::postEvent(this, Event);
}

bool THandoff::event(QEvent* Event)
{
    if (Event->type() != HandoffEventType)
        return QObject::event(Event);
    auto* Handoff = static_cast<THandoffEvent*>(Event);
    AcquireFromHandoff(Handoff);
    if (Handoff->Work)
        Handoff->Work();
    return true;
}
