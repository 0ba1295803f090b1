// Work handed from any thread to the thread of a QObject, through Qt's event queue: the
// repaint requests, the wake-up and the timer's error reports all cross from the timer's
// thread to the user-interface thread this way, and no other way.
//
// Qt's event queue is guarded by Qt's own locks, which ThreadSanitizer cannot see (Debian's
// Qt is not built with it). So every handoff says what it does: it releases the event once
// the event and its work are made, before the post, and acquires it when the event is
// delivered or dropped. Everything the posting thread did before the post then happens
// before the work runs, as Qt's lock makes it so, and the sanitizer sees it. In builds
// without ThreadSanitizer the two annotations are nothing.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

class THandoff : public QObject {
    Q_OBJECT
public:
    // Lives on Parent's thread and dies with it; work still queued then is dropped.
    explicit THandoff(QObject* Parent);

    // Queues Work to run on this object's thread. Safe from any thread.
    void Post(std::function<void()> Work);

    // The type of the events that carry the work.
    static QEvent::Type EventType();

protected:
    bool event(QEvent* Event) override;
};
