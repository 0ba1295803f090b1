#include "desktops/WindowSystemCheck.h"

#include "desktops/WaylandOutputScale.h"

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool IsSet(const char* Value)
{
    return Value != nullptr && *Value != '\0';
}

// Qt's platform names: "xcb", and "wayland" with its variants ("wayland-egl").
enum class TWindowSystem { X11, Wayland, Other };

TWindowSystem WindowSystemOf(std::string_view Plugin)
{
    if (Plugin == "xcb")
        return TWindowSystem::X11;
    if (Plugin.substr(0, 7) == "wayland")
        return TWindowSystem::Wayland;
    return TWindowSystem::Other;
}

// QT_QPA_PLATFORM is a list of plugins tried in turn ("xcb;wayland"), each with options
// after a colon ("xcb:nograb").
std::vector<TWindowSystem> NamedWindowSystems(std::string_view List)
{
    std::vector<TWindowSystem> Named;
    while (!List.empty()) {
        const std::size_t End = List.find(';');
        const std::string_view Entry = List.substr(0, End);
        Named.push_back(WindowSystemOf(Entry.substr(0, Entry.find(':'))));
        if (End == std::string_view::npos)
            break;
        List.remove_prefix(End + 1);
    }
    return Named;
}

std::string WhyNoX(const TWindowSystemEnvironment& Environment, const TWindowSystemProbes& Probes)
{
    if (!IsSet(Environment.Display))
        return "DISPLAY is not set";
    const std::string Why = Probes.XServer(Environment.Display);
    return Why.empty() ? Why : "no display at " + std::string(Environment.Display) + " (" + Why + ")";
}

// Qt's Wayland client, like libwayland itself, takes a handed-over connection first, then the
// named socket, then wayland-0.
std::string WhyNoWayland(const TWindowSystemEnvironment& Environment, const TWindowSystemProbes& Probes)
{
    if (IsSet(Environment.WaylandSocket))
        return {};
    const char* Name = IsSet(Environment.WaylandDisplay) ? Environment.WaylandDisplay : nullptr;
    if (Probes.Wayland(Name))
        return {};
    return Name != nullptr ? "no Wayland compositor at WAYLAND_DISPLAY=" + std::string(Name)
                           : "no Wayland compositor at wayland-0 (WAYLAND_DISPLAY is not set)";
}

std::string JoinReasons(const std::vector<std::string>& Reasons)
{
    std::string Joined;
    for (const std::string& Reason : Reasons)
        Joined += (Joined.empty() ? "" : ", and ") + Reason;
    return Joined;
}

// libxcb writes an X server's reason for refusing a connection ("Authorization required, but
// no authorization protocol specified") straight to stderr: it is caught here instead, to be
// told in the program's own line. The reason is short, and fits in a pipe.
class TStderrCatch {
public:
    TStderrCatch()
    {
        if (pipe2(FPipe, O_NONBLOCK | O_CLOEXEC) != 0)
            return;
        FSaved = dup(STDERR_FILENO);
        if (FSaved < 0 || dup2(FPipe[1], STDERR_FILENO) < 0)
            Restore();
    }
    ~TStderrCatch()
    {
        Restore();
        if (FPipe[0] >= 0)
            close(FPipe[0]);
    }
    TStderrCatch(const TStderrCatch&) = delete;
    TStderrCatch& operator=(const TStderrCatch&) = delete;

    // What was written meanwhile, in one line; stderr is the program's own again.
    std::string Caught()
    {
        Restore();
        std::string Text;
        char Chunk[256];
        ssize_t Read = 0;
        while (FPipe[0] >= 0 && (Read = read(FPipe[0], Chunk, sizeof Chunk)) > 0)
            Text.append(Chunk, static_cast<std::size_t>(Read));
        for (char& Character : Text) {
            if (Character == '\n' || Character == '\r')
                Character = ' ';
        }
        while (!Text.empty() && Text.back() == ' ')
            Text.pop_back();
        return Text;
    }

private:
    void Restore()
    {
        if (FSaved >= 0) {
            dup2(FSaved, STDERR_FILENO);
            close(FSaved);
            FSaved = -1;
        }
        if (FPipe[1] >= 0) {
            close(FPipe[1]);
            FPipe[1] = -1;
        }
    }

    int FPipe[2] = {-1, -1};
    int FSaved = -1;
};

std::string ProbeXServer(const char* Display)
{
    TStderrCatch Stderr;
    xcb_connection_t* Connection = xcb_connect(Display, nullptr);
    const int Error = xcb_connection_has_error(Connection);
    xcb_disconnect(Connection);
    const std::string ServerSaid = Stderr.Caught();
    switch (Error) {
    case 0:
        return {};
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "that is no display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the X server there has no such screen";
    default:
        return ServerSaid.empty() ? "no X server answers there, or it refuses this program"
                                  : "the X server there refuses this program: " + ServerSaid;
    }
}

// Only the connection is tried: nothing is asked of the compositor.
bool ProbeWayland(const char* Name)
{
    if (!WaylandSocketFindable(Name))
        return false;
    wl_display* Display = wl_display_connect(Name);
    if (Display == nullptr)
        return false;
    wl_display_disconnect(Display);
    return true;
}

// ---------------------------------------------------------------------------------------
// Qt's fatal end of a failed platform plugin, while TPlatformStartGuard lives.

struct THeldMessage {
    QtMsgType Type;
    QByteArray File;
    int Line;
    QByteArray Function;
    QByteArray Category;
    QString Text;
};

std::string GuardedProgram;
std::vector<THeldMessage> HeldMessages;

// Qt's report of a plugin that failed: its first warning from the platform plugins
// ("qt.qpa..."), in one line.
std::string PluginFailure()
{
    for (const THeldMessage& Held : HeldMessages) {
        if (Held.Type == QtWarningMsg && Held.Category.startsWith("qt.qpa"))
            return Held.Text.simplified().toStdString();
    }
    return {};
}

void ReplayHeldMessages()
{
    std::vector<THeldMessage> Messages;
    Messages.swap(HeldMessages);
    for (const THeldMessage& Held : Messages) {
        const QMessageLogContext Context(Held.File.constData(), Held.Line, Held.Function.constData(),
                                         Held.Category.constData());
        qt_message_output(Held.Type, Context, Held.Text);
    }
}

void HoldOrEnd(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    if (Type == QtFatalMsg && Text.contains(QStringLiteral("platform plugin"))) {
        const char* Chosen = std::getenv("QT_QPA_PLATFORM");
        std::string Reason = "Qt's platform plugin " + std::string(IsSet(Chosen) ? Chosen : "(Qt's default)") +
                             " did not start";
        if (const std::string Failure = PluginFailure(); !Failure.empty())
            Reason += " (" + Failure + ")";
        std::fprintf(stderr, "%s\n", NoWindowLine(Reason, GuardedProgram).c_str());
        std::fflush(stderr);
        // Qt is half made here: nothing of it is torn down, and there is nothing to save.
        std::_Exit(EXIT_FAILURE);
    }
    HeldMessages.push_back({Type, QByteArray(Context.file), Context.line, QByteArray(Context.function),
                            QByteArray(Context.category), Text});
    if (Type == QtFatalMsg) {
        // Some other fatal end: Qt's own, with everything it said before.
        qInstallMessageHandler(nullptr);
        ReplayHeldMessages();
    }
}

} // namespace

std::string UnreachableWindowSystems(const TWindowSystemEnvironment& Environment, const TWindowSystemProbes& Probes)
{
    std::vector<std::string> Reasons;
    if (IsSet(Environment.Platform)) {
        for (const TWindowSystem System : NamedWindowSystems(Environment.Platform)) {
            if (System == TWindowSystem::Other)
                return {};
            std::string Why = System == TWindowSystem::X11 ? WhyNoX(Environment, Probes)
                                                           : WhyNoWayland(Environment, Probes);
            if (Why.empty())
                return {};
            Reasons.push_back(std::move(Why));
        }
        return JoinReasons(Reasons);
    }
    // Left to Qt, the choice is among the window systems the environment names.
    if (!IsSet(Environment.Display) && !IsSet(Environment.WaylandDisplay) && !IsSet(Environment.WaylandSocket))
        return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    if (IsSet(Environment.Display)) {
        std::string Why = WhyNoX(Environment, Probes);
        if (Why.empty())
            return {};
        Reasons.push_back(std::move(Why));
    }
    if (IsSet(Environment.WaylandDisplay) || IsSet(Environment.WaylandSocket)) {
        std::string Why = WhyNoWayland(Environment, Probes);
        if (Why.empty())
            return {};
        Reasons.push_back(std::move(Why));
    }
    return JoinReasons(Reasons);
}

std::string NoWindowLine(const std::string& Reason, const std::string& Program)
{
    return "zorbel: cannot open a window: " + Reason +
           "; run it from a desktop session, or headless with: xvfb-run " + Program +
           " (xvfb-run is in Debian's package xvfb)";
}

std::string UnreachableWindowSystemsHere()
{
    const TWindowSystemEnvironment Environment{std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                               std::getenv("WAYLAND_DISPLAY"), std::getenv("WAYLAND_SOCKET")};
    return UnreachableWindowSystems(Environment, {ProbeXServer, ProbeWayland});
}

TPlatformStartGuard::TPlatformStartGuard(std::string Program)
{
    GuardedProgram = std::move(Program);
    qInstallMessageHandler(HoldOrEnd);
}

TPlatformStartGuard::~TPlatformStartGuard()
{
    qInstallMessageHandler(nullptr);
    ReplayHeldMessages();
}
