/*
 * Builds one protobuf request and hands it to the shared Repository link; the public calls differ
 * just in the status they set and in whether an order travels along.
 */
#include "blotter/order/PreselectRequests.h"

#include "blotter/Repository.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include "blotter.pb.h"

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.order.PreselectRequests");
    return l;
}

bool send(messages::StatusPreselect status, const messages::Order* order) {
    messages::PreselectRequest request;
    // Without a session user the name goes out as empty text, and the request is still sent.
    request.set_username(Repository::username().value_or(QString()).toStdString());
    request.set_statuspreselect(status);
    if (order)
        *request.mutable_orders() = *order;
    // Stays false until the assignment in the lambda runs, so a send cut short counts as not sent.
    bool sent = false;
    logAndContinue(log(), "PreselectRequest", [&] { sent = Repository::sendMessage(request); });
    if (!sent)
        BLOG_WARN(log(), "PreselectRequest {} no enviado: sin conexión", MessageUtils::enumName(status));
    return sent;
}

}  // namespace

bool PreselectRequests::add(const messages::Order& order) { return send(messages::ADD_PRESELECT, &order); }
bool PreselectRequests::remove(const messages::Order& order) { return send(messages::REMOVE_PRESELECT, &order); }
bool PreselectRequests::snapshot() { return send(messages::SNAPSHOT_PRESELECT, nullptr); }
