/*
 * Builds the session's protobuf messages and passes each to desk::send with the gate and a name,
 * turning the true or false that comes back into a DeskReply. The gate is held by reference, so it
 * must outlive the desk. The user name is read through a callback at each connect and each layout,
 * so a changed name shows in the next one sent.
 */
#include "blotter/desk/SessionDesk.h"

#include "blotter/desk/DeskSend.h"

#include "blotter.pb.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "sessions.pb.h"

#include <utility>

namespace {

DeskReply replyOf(bool sent) { return sent ? DeskReply::ok() : DeskReply::notSent(); }

}  // namespace

SessionDesk::SessionDesk(const OutGate& gate, Text user, Text newId)
    : gate_(gate), user_(std::move(user)), newId_(std::move(newId)) {
    // With no newId given, ids come from the global generator, so consoleRequest can call newId_
    // without checking it.
    if (!newId_)
        newId_ = [] { return IDGenerator::getID(); };
}

DeskReply SessionDesk::connect() {
    messages::Connect request;
    // Calling an empty std::function throws, so without a user callback the name goes out empty
    // instead.
    request.set_username(user_ ? user_() : std::string());
    return replyOf(desk::send(gate_, request, "Connect"));
}

DeskReply SessionDesk::answerConnect(const messages::Connect& answer) {
    return replyOf(desk::send(gate_, answer, "Connect"));
}

DeskReply SessionDesk::subscribe(const messages::Subscribe& request) {
    return replyOf(desk::send(gate_, request, "Subscribe"));
}

DeskReply SessionDesk::consoleRequest(messages::NotificationRequestType type) {
    messages::NotificationRequest request;
    request.set_id(newId_());
    request.set_notificationrequesttype(type);
    // The server has no topic for it: the link only logs it.
    return replyOf(desk::send(gate_, request, "NotificationRequest"));
}

messages::Subscribe SessionDesk::bookRecord(const std::string& topic, const std::string& symbol,
                                            messages::SecurityExchangeMarketData market, messages::SettlType settl,
                                            messages::SecurityType type) {
    messages::Subscribe record;
    record.set_id(topic);
    record.set_symbol(symbol);
    record.set_securityexchange(market);
    record.set_settltype(settl);
    record.set_securitytype(type);
    return record;
}

DeskReply SessionDesk::tenBookLayout(const std::vector<BookPane>& panes) {
    messages::Multibook layout;
    layout.set_username(user_ ? user_() : std::string());
    for (const BookPane& pane : panes) {
        // A pane without a book gets no entry, so the place travels in positions, not in the
        // index: panes at 0, 1 and 2 with 1 empty give two entries, with positions 0 and 2.
        if (!pane.subscribe)
            continue;
        auto* entry = layout.add_submultibook();
        entry->set_positions(pane.positions);
        *entry->mutable_subscribebook() = *pane.subscribe;
    }
    return replyOf(desk::send(gate_, layout, "Multibook"));
}

DeskReply SessionDesk::openBook(const std::vector<BookPane>& panes, const messages::Subscribe& record) {
    const bool layoutSent = tenBookLayout(panes).sent();
    // The book is asked for even when the layout did not leave: the pane shows it either way.
    const bool recordSent = desk::send(gate_, record, "Subscribe");
    // NotSent can therefore mean that one of the two did go out; calling again sends both again.
    return replyOf(layoutSent && recordSent);
}
