#include "desktops/WaylandOutputScale.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// wl_output sends its scale from version 2 on.
constexpr std::uint32_t OutputVersionWithScale = 2;
// A compositor answers a round trip at once; one that does not is not waited for long.
constexpr std::chrono::milliseconds AnswerTimeout{1000};

struct TOutputs {
    std::vector<wl_output*> Bound;
    std::vector<TWaylandOutput> Said; // one for each bound output, in the same order
};

TWaylandOutput& SaidBy(TOutputs& Outputs, wl_output* Output)
{
    std::size_t Index = 0;
    while (Outputs.Bound[Index] != Output)
        ++Index;
    return Outputs.Said[Index];
}

void OnGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                const char*, const char*, std::int32_t)
{
}
void OnMode(void* Data, wl_output* Output, std::uint32_t Flags, std::int32_t Width, std::int32_t Height, std::int32_t)
{
    if ((Flags & WL_OUTPUT_MODE_CURRENT) == 0)
        return;
    TWaylandOutput& Said = SaidBy(*static_cast<TOutputs*>(Data), Output);
    Said.ModeWidth = Width;
    Said.ModeHeight = Height;
}
void OnDone(void*, wl_output*) {}
void OnScale(void* Data, wl_output* Output, std::int32_t Factor)
{
    SaidBy(*static_cast<TOutputs*>(Data), Output).Scale = Factor;
}
// Sent only from version 4 on, which is never bound here; the listener needs them all the same.
void OnName(void*, wl_output*, const char*) {}
void OnDescription(void*, wl_output*, const char*) {}

constexpr wl_output_listener OutputListener{OnGeometry, OnMode, OnDone, OnScale, OnName, OnDescription};

void OnGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface, std::uint32_t Version)
{
    if (std::strcmp(Interface, wl_output_interface.name) != 0 || Version < OutputVersionWithScale)
        return;
    auto& Outputs = *static_cast<TOutputs*>(Data);
    auto* Output = static_cast<wl_output*>(wl_registry_bind(Registry, Name, &wl_output_interface, OutputVersionWithScale));
    Outputs.Bound.push_back(Output);
    Outputs.Said.emplace_back();
    wl_output_add_listener(Output, &OutputListener, &Outputs);
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener RegistryListener{OnGlobal, OnGlobalRemove};

void OnSyncDone(void* Data, wl_callback*, std::uint32_t) { *static_cast<bool*>(Data) = true; }

constexpr wl_callback_listener SyncListener{OnSyncDone};

// wl_display_roundtrip with a time limit: a compositor that hangs must not hold up the start.
bool RoundTrip(wl_display* Display, std::chrono::steady_clock::time_point Deadline)
{
    bool Answered = false;
    wl_callback* Sync = wl_display_sync(Display);
    wl_callback_add_listener(Sync, &SyncListener, &Answered);
    bool Failed = false;
    while (!Answered && !Failed) {
        while (wl_display_prepare_read(Display) != 0)
            wl_display_dispatch_pending(Display);
        wl_display_flush(Display);
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
        pollfd Wait{wl_display_get_fd(Display), POLLIN, 0};
        if (Left.count() <= 0 || poll(&Wait, 1, static_cast<int>(Left.count())) != 1) {
            wl_display_cancel_read(Display);
            Failed = true;
        } else if (wl_display_read_events(Display) == -1 || wl_display_dispatch_pending(Display) == -1) {
            Failed = true;
        }
    }
    wl_callback_destroy(Sync);
    return Answered;
}

struct TDisconnect {
    void operator()(wl_display* Display) const { wl_display_disconnect(Display); }
};

} // namespace

int LargestWaylandOutputScale()
{
    int Largest = 0;
    for (const TWaylandOutput& Output : WaylandOutputs())
        Largest = std::max(Largest, Output.Scale);
    return Largest;
}

bool WaylandSocketFindable(const char* Name)
{
    if (Name != nullptr && Name[0] == '/')
        return true;
    const char* RuntimeDir = std::getenv("XDG_RUNTIME_DIR");
    return RuntimeDir != nullptr && *RuntimeDir != '\0';
}

std::vector<TWaylandOutput> WaylandOutputs()
{
    // A socket handed over in WAYLAND_SOCKET can be taken only once, and it is Qt's.
    const char* Name = std::getenv("WAYLAND_DISPLAY");
    if (Name == nullptr || *Name == '\0' || std::getenv("WAYLAND_SOCKET") != nullptr)
        return {};
    if (!WaylandSocketFindable(Name))
        return {};
    const std::unique_ptr<wl_display, TDisconnect> Display(wl_display_connect(Name));
    if (!Display)
        return {};
    TOutputs Outputs;
    wl_registry* Registry = wl_display_get_registry(Display.get());
    wl_registry_add_listener(Registry, &RegistryListener, &Outputs);
    const auto Deadline = std::chrono::steady_clock::now() + AnswerTimeout;
    // The first round trip lists the globals; the bound outputs send their state before the
    // answer to the second.
    const bool Answered = RoundTrip(Display.get(), Deadline) && RoundTrip(Display.get(), Deadline);
    for (wl_output* Output : Outputs.Bound)
        wl_output_destroy(Output);
    wl_registry_destroy(Registry);
    return Answered ? Outputs.Said : std::vector<TWaylandOutput>{};
}
