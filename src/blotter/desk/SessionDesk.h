#pragma once

#include "blotter/desk/DeskReply.h"
#include "blotter/desk/OutGate.h"

#include "marketdata.pb.h"
#include "notification.pb.h"
#include "sessions.pb.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The session's own requests: the connect that opens it, the console's requests and the
// ten-book window's layout and books.
class SessionDesk {
public:
    using Text = std::function<std::string()>;

    // user: the session's user name; newId: a fresh request id.
    SessionDesk(const OutGate& gate, Text user, Text newId = {});

    DeskReply connect();
    // The answer to the server's Connect: its own message with this session's user name.
    DeskReply answerConnect(const messages::Connect& answer);
    // A market-data subscription (the market model asks each held one once a link). Any thread.
    DeskReply subscribe(const messages::Subscribe& request);
    // What the console asks for as it opens (messages, connections).
    DeskReply consoleRequest(messages::NotificationRequestType type);

    // One pane of the ten-book window: its place and the book it shows, if any.
    struct BookPane {
        int positions = 0;
        std::optional<messages::Subscribe> subscribe;
    };
    // The book a pane shows, as the layout and the server name it.
    static messages::Subscribe bookRecord(const std::string& topic, const std::string& symbol,
                                          messages::SecurityExchangeMarketData market, messages::SettlType settl,
                                          messages::SecurityType type);
    // The layout of the panes that show a book, in the order given.
    DeskReply tenBookLayout(const std::vector<BookPane>& panes);
    // A pane took a book: the layout first, then the book's record. Sent when both went out.
    DeskReply openBook(const std::vector<BookPane>& panes, const messages::Subscribe& record);

private:
    const OutGate& gate_;
    Text user_;
    Text newId_;
};
