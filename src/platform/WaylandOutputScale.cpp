/*
 * Asks a Wayland compositor for its outputs' scales by writing and reading protocol messages on
 * its Unix socket. One connection serves the whole exchange: the registry's announcements lead to
 * a bind for each usable output, and the scales these outputs report are folded into a maximum.
 * Two round trips mark the ends of the announcements and of the outputs' first state, so the
 * second may be requested only after the binds. Every failure ends in 0, and the socket closes
 * with its wrapper.
 */
#include "platform/WaylandOutputScale.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Ids and opcodes of the Wayland core protocol, as wayland.xml numbers them.
constexpr std::uint32_t DisplayId = 1;
// Requests and events are numbered separately, so sync and error can both be 0 on the display.
constexpr std::uint16_t DisplaySync = 0, DisplayGetRegistry = 1, DisplayError = 0;
constexpr std::uint16_t RegistryBind = 0, RegistryGlobal = 0;
constexpr std::uint16_t CallbackDone = 0;
constexpr std::uint16_t OutputScale = 3;
constexpr std::uint32_t OutputVersionWithScale = 2;
constexpr int HeaderBytes = 8;
// A compositor answers a round trip at once; one that does not is not waited for long.
constexpr int AnswerTimeoutMs = 1000;

class TWire {
public:
    ~TWire()
    {
        if (FSocket >= 0)
            close(FSocket);
    }

    // An absolute WAYLAND_DISPLAY is the socket's path itself; a relative one is looked up under
    // XDG_RUNTIME_DIR. A socket opened before a failed connect is left to the destructor.
    bool Connect()
    {
        const char* Name = std::getenv("WAYLAND_DISPLAY");
        if (Name == nullptr || *Name == '\0')
            return false;
        std::string Path = Name;
        if (Path.front() != '/') {
            const char* RuntimeDir = std::getenv("XDG_RUNTIME_DIR");
            if (RuntimeDir == nullptr || *RuntimeDir == '\0')
                return false;
            Path = std::string(RuntimeDir) + "/" + Path;
        }
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        // A path of exactly the array's size is refused too, as its terminating zero would not
        // fit.
        if (Path.size() >= sizeof(Address.sun_path))
            return false;
        std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
        FSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return FSocket >= 0 && connect(FSocket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
    }

    // Ids start at 2, after the display's own, and are not reused within a connection.
    std::uint32_t NewId() { return FNextId++; }

    bool Send(std::uint32_t Object, std::uint16_t Opcode, const std::vector<std::uint32_t>& Words)
    {
        // The second word holds the size in bytes, header included, above the opcode: get_registry
        // with its one argument is 12 bytes, giving 0x000C0001.
        std::vector<std::uint32_t> Message{Object, static_cast<std::uint32_t>(
                                                       ((HeaderBytes + Words.size() * 4) << 16) | Opcode)};
        Message.insert(Message.end(), Words.begin(), Words.end());
        const auto* Bytes = reinterpret_cast<const char*>(Message.data());
        std::size_t Left = Message.size() * 4;
        while (Left > 0) {
            // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE
            // that would end the program.
            const ssize_t Sent = send(FSocket, Bytes, Left, MSG_NOSIGNAL);
            if (Sent <= 0)
                return false;
            Bytes += Sent;
            Left -= static_cast<std::size_t>(Sent);
        }
        return true;
    }

    struct TEvent {
        std::uint32_t Object = 0;
        std::uint16_t Opcode = 0;
        std::vector<std::uint32_t> Words;
    };

    // Takes in the whole message even if the caller ignores it, so that the next read starts at a
    // header. A size of 8 means no arguments and succeeds with Words empty.
    bool Receive(TEvent& Event)
    {
        std::uint32_t Header[2];
        if (!ReadExactly(Header, sizeof(Header)))
            return false;
        const std::uint32_t Size = Header[1] >> 16;
        if (Size < HeaderBytes || Size % 4 != 0)
            return false;
        Event.Object = Header[0];
        Event.Opcode = static_cast<std::uint16_t>(Header[1] & 0xFFFF);
        Event.Words.assign((Size - HeaderBytes) / 4, 0);
        return ReadExactly(Event.Words.data(), Size - HeaderBytes);
    }

private:
    bool ReadExactly(void* Into, std::size_t Bytes)
    {
        auto* At = static_cast<char*>(Into);
        while (Bytes > 0) {
            // The time limit applies to each wait for more bytes, not to the message as a whole.
            pollfd Wait{FSocket, POLLIN, 0};
            if (poll(&Wait, 1, AnswerTimeoutMs) != 1)
                return false;
            const ssize_t Got = recv(FSocket, At, Bytes, 0);
            if (Got <= 0)
                return false;
            At += Got;
            Bytes -= static_cast<std::size_t>(Got);
        }
        return true;
    }

    int FSocket = -1;
    std::uint32_t FNextId = DisplayId + 1;
};

// A string argument: its length with the terminating zero, then its bytes padded to 32 bits.
std::string StringArgument(const std::vector<std::uint32_t>& Words, std::size_t& At)
{
    if (At >= Words.size())
        return {};
    const std::uint32_t Length = Words[At++];
    // Rounds up to whole words: "wl_output" has length 10 with its zero and takes 3 words.
    const std::size_t WordsUsed = (Length + 3) / 4;
    if (Length == 0 || At + WordsUsed > Words.size())
        return {};
    std::string Text(reinterpret_cast<const char*>(&Words[At]), Length - 1);
    At += WordsUsed;
    return Text;
}

void AppendString(std::vector<std::uint32_t>& Words, const std::string& Text)
{
    const std::size_t Length = Text.size() + 1;
    Words.push_back(static_cast<std::uint32_t>(Length));
    std::vector<std::uint32_t> Padded((Length + 3) / 4, 0);
    std::memcpy(Padded.data(), Text.c_str(), Length);
    Words.insert(Words.end(), Padded.begin(), Padded.end());
}

} // namespace

int LargestWaylandOutputScale()
{
    TWire Wire;
    if (!Wire.Connect())
        return 0;
    const std::uint32_t Registry = Wire.NewId();
    const std::uint32_t FirstSync = Wire.NewId();
    if (!Wire.Send(DisplayId, DisplayGetRegistry, {Registry}) || !Wire.Send(DisplayId, DisplaySync, {FirstSync}))
        return 0;
    std::set<std::uint32_t> Outputs;
    std::uint32_t Awaited = FirstSync;
    bool OutputsBound = false;
    int Largest = 0;
    TWire::TEvent Event;
    while (Wire.Receive(Event)) {
        if (Event.Object == DisplayId && Event.Opcode == DisplayError)
            return 0;
        if (Event.Object == Registry && Event.Opcode == RegistryGlobal) {
            // A global's arguments are its name, its interface string and its version; reading the
            // string moves At on to the version.
            std::size_t At = 1;
            const std::uint32_t Name = Event.Words.empty() ? 0 : Event.Words[0];
            const std::string Interface = StringArgument(Event.Words, At);
            const std::uint32_t Version = At < Event.Words.size() ? Event.Words[At] : 0;
            if (Interface != "wl_output" || Version < OutputVersionWithScale)
                continue;
            const std::uint32_t Output = Wire.NewId();
            // The registry's bind does not fix the new object's type, so the interface and version
            // go before the new id.
            std::vector<std::uint32_t> Bind{Name};
            AppendString(Bind, Interface);
            Bind.push_back(OutputVersionWithScale);
            Bind.push_back(Output);
            if (!Wire.Send(Registry, RegistryBind, Bind))
                return 0;
            Outputs.insert(Output);
        } else if (Outputs.count(Event.Object) != 0 && Event.Opcode == OutputScale && !Event.Words.empty()) {
            Largest = std::max(Largest, static_cast<int>(Event.Words[0]));
        } else if (Event.Object == Awaited && Event.Opcode == CallbackDone) {
            // Announcements precede the first answer, so having no outputs by then is final.
            if (OutputsBound || Outputs.empty())
                return Largest;
            // The bound outputs send their state before the answer to a second round trip.
            OutputsBound = true;
            Awaited = Wire.NewId();
            if (!Wire.Send(DisplayId, DisplaySync, {Awaited}))
                return 0;
        }
    }
    // Reached when reading fails or times out; a scale already received is dropped, since the set
    // may be incomplete.
    return 0;
}
