/*
 * Reads window properties over the X connection Qt already holds, so nothing here opens or closes
 * one. The two queries go through ReadCardinals, which waits for the server's reply and hands the
 * values to a lambda. The watch instead listens in Qt's event stream for the frame property and
 * calls back without passing the new extents. Off X11 the connection is null, and the queries and
 * the watch's constructor then give up early.
 */
#include "desktops/X11Frame.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int ExtentsCount = 4; // left, right, top, bottom

xcb_connection_t* Connection()
{
    auto* X11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return X11 != nullptr ? X11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* X, const char* Name)
{
    xcb_intern_atom_reply_t* Reply =
        xcb_intern_atom_reply(X, xcb_intern_atom(X, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
    const xcb_atom_t Result = Reply != nullptr ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(Reply);
    return Result;
}

xcb_atom_t ExtentsAtom(xcb_connection_t* X)
{
    // Interning waits for a round trip to the server, so it is done once; an atom keeps its number
    // while the server runs.
    static const xcb_atom_t Cached = Atom(X, "_NET_FRAME_EXTENTS");
    return Cached;
}

// The 32-bit values of a property, or nothing where the property is not set.
template <class Consumer>
bool ReadCardinals(xcb_connection_t* X, xcb_window_t Window, xcb_atom_t Property, xcb_atom_t Type, Consumer&& Use)
{
    constexpr uint32_t MaxWords = 4096;
    xcb_get_property_reply_t* Reply =
        xcb_get_property_reply(X, xcb_get_property(X, 0, Window, Property, Type, 0, MaxWords), nullptr);
    if (Reply == nullptr)
        return false;
    // For an unset property the server replies with type None and format 0, and for one of another
    // type with that type and no value, so both are refused here.
    const bool Set = Reply->format == 32 && Reply->type == Type;
    // The length is in bytes: 16 bytes give 4 values. The pointer leads into Reply, so Use must
    // not keep it past the free below.
    if (Set)
        Use(static_cast<const uint32_t*>(xcb_get_property_value(Reply)),
            xcb_get_property_value_length(Reply) / static_cast<int>(sizeof(uint32_t)));
    std::free(Reply);
    return Set;
}

xcb_window_t RootWindow(xcb_connection_t* X)
{
    const xcb_setup_t* Setup = xcb_get_setup(X);
    return Setup != nullptr ? xcb_setup_roots_iterator(Setup).data->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

std::optional<QMargins> X11FrameExtents(const QWindow& Window)
{
    xcb_connection_t* const X = Connection();
    // winId() would create the native window if there were none, so a window without a handle is
    // turned away first.
    if (X == nullptr || Window.handle() == nullptr)
        return std::nullopt;
    std::optional<QMargins> Extents;
    ReadCardinals(X, static_cast<xcb_window_t>(Window.winId()), ExtentsAtom(X), XCB_ATOM_CARDINAL,
                  [&](const uint32_t* Values, int Count) {
                      // QMargins takes left, top, right, bottom, so the middle two change places:
                      // 1, 2, 30, 4 becomes left 1, top 30, right 2, bottom 4.
                      if (Count == ExtentsCount)
                          Extents = QMargins(int(Values[0]), int(Values[2]), int(Values[1]), int(Values[3]));
                  });
    return Extents;
}

bool X11WindowManagerSetsFrameExtents()
{
    xcb_connection_t* const X = Connection();
    if (X == nullptr)
        return false;
    const xcb_window_t Root = RootWindow(X);
    bool Named = false;
    ReadCardinals(X, Root, Atom(X, "_NET_SUPPORTED"), XCB_ATOM_ATOM, [&](const uint32_t* Atoms, int Count) {
        for (int I = 0; I < Count && !Named; ++I)
            Named = Atoms[I] == ExtentsAtom(X);
    });
    bool Running = false; // a window manager that has gone leaves its _NET_SUPPORTED behind
    ReadCardinals(X, Root, Atom(X, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW,
                  [&](const uint32_t*, int Count) { Running = Count == 1; });
    return Named && Running;
}

// Qt already asks for property changes on its windows; the filter only listens.
class TX11FrameExtentsWatch::Filter : public QAbstractNativeEventFilter {
public:
    Filter(xcb_window_t Window, xcb_atom_t Extents, std::function<void()> OnChange)
        : FWindow(Window), FExtents(Extents), FOnChange(std::move(OnChange))
    {
    }

    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override
    {
        if (Type != "xcb_generic_event_t")
            return false;
        const auto* Event = static_cast<const xcb_generic_event_t*>(Message);
        // The top bit marks an event sent by another client; it is masked off so that such a
        // notification counts too.
        if ((Event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* Change = static_cast<const xcb_property_notify_event_t*>(Message);
        if (Change->window == FWindow && Change->atom == FExtents)
            FOnChange();
        // False even after a match, so that Qt still handles the event itself.
        return false;
    }

private:
    xcb_window_t FWindow;
    xcb_atom_t FExtents;
    std::function<void()> FOnChange;
};

TX11FrameExtentsWatch::TX11FrameExtentsWatch(const QWindow& Window, std::function<void()> OnChange)
{
    xcb_connection_t* const X = Connection();
    if (X == nullptr || QCoreApplication::instance() == nullptr)
        return;
    FFilter = std::make_unique<Filter>(static_cast<xcb_window_t>(Window.winId()), ExtentsAtom(X), std::move(OnChange));
    QCoreApplication::instance()->installNativeEventFilter(FFilter.get());
}

TX11FrameExtentsWatch::~TX11FrameExtentsWatch()
{
    // installNativeEventFilter takes no ownership, so the filter is withdrawn before FFilter
    // deletes it.
    if (FFilter && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(FFilter.get());
}
