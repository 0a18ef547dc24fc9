/*
 * Turns a JSON text holding a topic and a payload into a protobuf message and hands it to another
 * actor. A string reaching the actor goes to parse(), which looks the topic up in a fixed table to
 * get an empty message and lets protobuf fill it from the payload. Failures inside parse() are
 * logged there and come back as null, and null is not sent on, so the target sees only messages
 * whose payload was read whole.
 */
#include "module/protocolbuff/tcp/JsonParseMessageActor.h"

#include "module/protocolbuff/tcp/ActorMessageTypes.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

#include "blotter.pb.h"
#include "generalstrategy.pb.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "pairstrategy.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"

#include <caf/send.hpp>

#include <fmt/format.h>
#include <google/protobuf/util/json_util.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace {

// prototype is the generated class's shared default instance, owned by protobuf; it serves only to
// create new messages and is never filled or freed here.
struct TopicType {
    std::string_view topic;
    const google::protobuf::Message* prototype;
};

// Matched in this order, whole text, case-sensitive. "tradegeneral" yields a Trade (same fields)
// and "neworderrequest" an Order, as the peers that write this form expect.
const std::array<TopicType, 28>& topics() {
    // The size is written by hand and has to match the rows: with fewer rows the remaining entries
    // would have an empty topic and a null prototype, which an empty topic text would match.
    static const std::array<TopicType, 28> table = {{
        {"trade", &messages::Trade::default_instance()},
        {"tradegeneral", &messages::Trade::default_instance()},
        {"order", &messages::Order::default_instance()},
        {"news", &messages::News::default_instance()},
        {"subscribe", &messages::Subscribe::default_instance()},
        {"unsubscribe", &messages::Unsubscribe::default_instance()},
        {"neworderrequest", &messages::Order::default_instance()},
        {"orderreplacerequest", &messages::OrderReplaceRequest::default_instance()},
        {"ordercancelrequest", &messages::OrderCancelRequest::default_instance()},
        {"ping", &messages::Ping::default_instance()},
        {"snapshotnews", &messages::SnapshotNews::default_instance()},
        {"securitylist", &messages::SecurityList::default_instance()},
        {"snapshotpositions", &messages::SnapshotPositions::default_instance()},
        {"portfolioresponse", &messages::PortfolioResponse::default_instance()},
        {"statistic", &messages::Statistic::default_instance()},
        {"snapshot", &messages::Snapshot::default_instance()},
        {"notification", &messages::Notification::default_instance()},
        {"incrementalbook", &messages::IncrementalBook::default_instance()},
        {"rejected", &messages::Rejected::default_instance()},
        {"preselectrequest", &messages::PreselectRequest::default_instance()},
        {"preselectresponse", &messages::PreselectResponse::default_instance()},
        {"dollarriskofpairs", &messages::DollarRiskOfPairs::default_instance()},
        {"pairsstrategy", &messages::PairsStrategy::default_instance()},
        {"operationscontrol", &messages::OperationsControl::default_instance()},
        {"disconnect", &messages::Disconnect::default_instance()},
        {"connect", &messages::Connect::default_instance()},
        {"preconnect", &messages::PreConnect::default_instance()},
        {"patrimonio", &messages::Patrimonio::default_instance()},
    }};
    return table;
}

std::shared_ptr<spdlog::logger> logger() { return LogConfig::get(JsonParseMessageActor::kLoggerName); }

// A failure whose own text would repeat the input (and so possibly a secret) is described
// by its kind and place instead.
class JsonTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parser's own description without the values it quotes: "(password): invalid value 123
// for type TYPE_STRING" becomes "(password): invalid value *** for type TYPE_STRING", and the
// copy of the input that follows a syntax error is cut off.
std::string describe(const google::protobuf::util::Status& status) {
    std::string text(status.message().data(), status.message().size());
    if (auto nl = text.find('\n'); nl != std::string::npos)
        text.resize(nl);
    static constexpr std::string_view kValue = "invalid value ";
    static constexpr std::string_view kType = " for type ";
    if (auto v = text.find(kValue); v != std::string::npos) {
        const auto start = v + kValue.size();
        const auto t = text.find(kType, start);
        // Without a following " for type " the mask runs to the end of the text, so an unfamiliar
        // wording loses its tail. In the example above, start is at the 1 of 123 and t - start is
        // 3.
        text.replace(start, t == std::string::npos ? std::string::npos : t - start, "***");
    }
    return text;
}

}  // namespace

// The match is exact, so "Trade" finds nothing. Null means an unknown topic; otherwise the caller
// owns a new, empty message.
std::unique_ptr<google::protobuf::Message> JsonParseMessageActor::newMessageForTopic(std::string_view topic) {
    for (const auto& row : topics())
        if (row.topic == topic)
            return std::unique_ptr<google::protobuf::Message>(row.prototype->New());
    return nullptr;
}

MessagePtr JsonParseMessageActor::parse(std::string_view text) noexcept {
    try {
        // The inner try only turns the JSON library's syntax error into a JsonTextError; that one,
        // thrown from its handler, reaches the outer try, which logs it like the other failures.
        try {
            std::string cleaned(text);
            // Raw line breaks are not allowed inside a JSON string, so a text wrapped in the
            // middle of a value parses only once they are gone. An escaped line break, a backslash
            // and an n, stays. The byte position logged on a syntax error counts in this cleaned
            // text.
            cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '\n'), cleaned.end());
            const auto doc = nlohmann::json::parse(cleaned);
            if (!doc.is_object())
                throw std::invalid_argument("El texto no es un objeto JSON");
            const auto topic = doc.find("topic");
            if (topic == doc.end() || !topic->is_string())
                throw std::invalid_argument("Falta el miembro \"topic\" de tipo texto");
            const auto payload = doc.find("payload");
            if (payload == doc.end())
                throw std::invalid_argument("Falta el miembro \"payload\"");
            // The payload may be a nested JSON value or a string holding JSON:
            // {"topic":"ping","payload":{}} and {"topic":"ping","payload":"{}"} both give the text
            // {} here.
            const std::string payloadText = payload->is_string() ? payload->get<std::string>() : payload->dump();
            const auto& topicName = topic->get_ref<const std::string&>();
            auto message = newMessageForTopic(topicName);
            if (!message) {
                BLOG_ERROR(logger(), "Tópico desconocido: {}", LogText::escaped(topicName));
                return nullptr;
            }
            // The default options refuse a field that the message type does not have, so one
            // unknown member fails the whole message.
            const auto status = google::protobuf::util::JsonStringToMessage(payloadText, message.get(),
                                                                            google::protobuf::util::JsonParseOptions{});
            if (!status.ok())
                throw JsonTextError(fmt::format("{} no se pudo leer del JSON: {}",
                                                message->GetDescriptor()->full_name(), describe(status)));
            return MessagePtr(std::move(message));
        } catch (const nlohmann::json::parse_error& e) {
            // e.what() quotes the last bytes read; only the place is logged.
            throw JsonTextError(fmt::format("JSON no valido: error {} en el byte {}", e.id, e.byte));
        }
    } catch (const std::exception& e) {
        // This function is noexcept, so a throw from the logging itself has to stop here.
        try {
            BLOG_ERROR(logger(), "{}", LogText::escaped(e.what()));
        } catch (...) {
        }
    } catch (...) {
        try {
            BLOG_ERROR(logger(), "Error al leer el texto JSON");
        } catch (...) {
        }
    }
    return nullptr;
}

JsonParseMessageActor::JsonParseMessageActor(caf::actor_config& cfg, caf::actor target)
    : HandoffOrderedActor(cfg), target_(std::move(target)) {
    // Runs for whatever the behavior does not match, that is, anything but a std::string; a sender
    // that made a request gets unexpected_message as its error.
    set_default_handler([](caf::scheduled_actor*, caf::message_view& x) -> caf::result<caf::message> {
        BLOG_WARN(logger(), "Mensaje no manejado: ({})", ActorMessageTypes::describe(x));
        return caf::sec::unexpected_message;
    });
}

caf::behavior JsonParseMessageActor::make_behavior() {
    return {
        [this](const std::string& text) { onTransportingObjects(text); },
    };
}

void JsonParseMessageActor::onTransportingObjects(const std::string& text) noexcept {
    logAndContinue(logger(), "Error al entregar el mensaje leido del JSON", [&] {
        // A null has already been logged by parse(), so nothing more is said here. anon_send gives
        // the target no sender to answer.
        if (auto message = parse(text)) {
            caf::anon_send(target_, std::move(message));
        }
    });
}
