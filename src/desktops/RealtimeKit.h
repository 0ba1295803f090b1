// RealtimeKit, the desktop's service that grants a real-time priority over the system bus to
// a thread that may not take one itself, the way sound servers and game libraries ask for it
// on Linux desktops. Its client is Qt's own D-Bus module, which Qt's Gui library already
// depends on.
#pragma once

#include <atomic>

// Once RealtimeKit is known to be missing (no system bus, no such service, no answer), it is
// not asked again by this process.
class RealtimeKit {
public:
    // Asks a real-time priority at this level for the calling thread; true when granted.
    bool MakeThreadRealtime(int Priority);

private:
    std::atomic<bool> FMissing{false};
};
