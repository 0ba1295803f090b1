/*
 * Asks RealtimeKit over the system bus to make the calling thread realtime, and returns whether it
 * agreed. FMissing remembers that the service could not be reached, so later calls fail at once
 * instead of waiting for the timeout again. A refusal from a service that did answer leaves it
 * unset.
 */
#include "desktops/RealtimeKit.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

namespace {

// An answer from RealtimeKit should take a few milliseconds; this bounds a bus that hangs.
constexpr int kRealtimeKitTimeoutMs = 500;
const char* const kRealtimeKitService = "org.freedesktop.RealtimeKit1";
const char* const kRealtimeKitPath = "/org/freedesktop/RealtimeKit1";
const char* const kRealtimeKitInterface = "org.freedesktop.RealtimeKit1";

// Errors taken to mean that nobody answers, timeouts included; after another, such as access
// denied, the next call asks again.
bool IsMissing(QDBusError::ErrorType Error)
{
    return Error == QDBusError::ServiceUnknown || Error == QDBusError::NoReply || Error == QDBusError::Timeout ||
           Error == QDBusError::TimedOut || Error == QDBusError::Disconnected || Error == QDBusError::UnknownObject ||
           Error == QDBusError::UnknownInterface || Error == QDBusError::UnknownMethod;
}

} // namespace

bool RealtimeKit::MakeThreadRealtime(int Priority)
{
    if (FMissing.load())
        return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        FMissing = true;
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kRealtimeKitService),
                                                       QString::fromLatin1(kRealtimeKitPath),
                                                       QString::fromLatin1(kRealtimeKitInterface),
                                                       QStringLiteral("MakeThreadRealtime"));
    // gettid names the calling thread, so a thread must make this call for itself. The casts fix
    // the D-Bus argument types, unsigned 64-bit and 32-bit.
    call << QVariant::fromValue(static_cast<qulonglong>(gettid())) << QVariant::fromValue(static_cast<uint>(Priority));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kRealtimeKitTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (IsMissing(QDBusError(reply).type()))
        FMissing = true;
    return false;
}
