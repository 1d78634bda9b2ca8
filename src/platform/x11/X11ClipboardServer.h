#pragma once

#include <memory>

// Answers other programs' requests for clipboard formats that this program makes off the
// interface thread (DeferredMimeData): the request is taken from Qt's selection owner on
// the interface thread and answered from a thread of its own, over a connection of its
// own, once the bytes are there. Large answers go in pieces (the INCR protocol). Every
// other request, and every format of other clipboard data, stays with Qt.
class X11ClipboardServer
{
public:
    // Null unless the application runs on Qt's X11 platform. Interface thread only.
    static std::unique_ptr<X11ClipboardServer> Create();
    // Answers still waiting for their bytes are dropped; the requester sees the owner go.
    ~X11ClipboardServer();
    X11ClipboardServer(const X11ClipboardServer&) = delete;
    X11ClipboardServer& operator=(const X11ClipboardServer&) = delete;

    // The thread and its transfers; the request filter.
    class Sender;
    class Filter;

private:
    X11ClipboardServer(std::shared_ptr<Sender> sender, std::unique_ptr<Filter> filter);
    std::shared_ptr<Sender> m_sender;
    std::unique_ptr<Filter> m_filter;
};
