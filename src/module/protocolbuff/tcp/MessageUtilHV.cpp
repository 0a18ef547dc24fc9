/*
 * Turns protocol messages into topic-framed bytes and back. Inbound, the first byte of a frame is
 * resolved to a topic, the topic's position picks an entry in a table built on first use, and that
 * entry's decoder parses the remaining bytes, either on the heap or on a caller's arena. Both
 * inbound routes run through decodeChecked, which turns refusals, parse failures and exceptions
 * into a logged null. Outbound, the topic is found by the message's schema name without touching
 * the table, and an encoding failure is thrown to the caller.
 */
#include "module/protocolbuff/tcp/MessageUtilHV.h"

#include "module/protocolbuff/tcp/TopicIdentifierHV.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include "blotter.pb.h"
#include "bktstrategy.pb.h"
#include "marketdata.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"
#include "notification.pb.h"

#include <climits>
#include <stdexcept>

namespace {

using google::protobuf::Message;
using Decode = MessagePtr (*)(const char* data, std::size_t size);
using DecodeOnArena = const Message* (*)(const char* data, std::size_t size, google::protobuf::Arena& arena);

// The cast to int relies on the size having been bounded already: entryFor refuses payloads above
// INT_MAX before a decoder is called.
template <typename T>
MessagePtr decodeAs(const char* data, std::size_t size) {
    auto message = std::make_shared<T>();
    // ParseFromArray checks that the whole input was consumed (a stray end-group tag fails).
    if (!message->ParseFromArray(data, static_cast<int>(size)))
        return nullptr;
    return message;
}

// A message that does not parse stays on the arena (unreachable) until the arena goes.
template <typename T>
const Message* decodeOnArenaAs(const char* data, std::size_t size, google::protobuf::Arena& arena) {
    T* message = google::protobuf::Arena::CreateMessage<T>(&arena);
    if (!message->ParseFromArray(data, static_cast<int>(size)))
        return nullptr;
    return message;
}

// One row per topic. The two decoders are either both set or both null, so testing decode alone
// tells whether the topic can be decoded.
struct Entry {
    const Message* prototype;
    Decode decode;
    DecodeOnArena decodeOnArena;
};

// Takes the prototype and both decoders from a single T, so a row cannot describe one type and
// decode another.
template <typename T>
constexpr Entry entry() {
    return Entry{&T::default_instance(), &decodeAs<T>, &decodeOnArenaAs<T>};
}

// Topic id to message type; PreConnect has a topic but no decoder.
const std::array<Entry, TopicIdentifierHV::kCount>& table() {
    using T = TopicIdentifierHV;
    // Built once, even when several threads make the first call together, and only read
    // afterwards. If the check below throws, the table stays unbuilt and the next call runs the
    // whole initialisation again.
    static const std::array<Entry, T::kCount> entries = [] {
        // Value-initialised, so a topic left without a row keeps a null prototype, which the loop
        // below detects.
        std::array<Entry, T::kCount> e{};
        e[T::Trade] = entry<messages::Trade>();
        e[T::TradeGeneral] = entry<messages::TradeGeneral>();
        e[T::SnapshotTradeGeneral] = entry<messages::SnapshotTradeGeneral>();
        e[T::Order] = entry<messages::Order>();
        e[T::News] = entry<messages::News>();
        e[T::Subscribe] = entry<messages::Subscribe>();
        e[T::Unsubscribe] = entry<messages::Unsubscribe>();
        e[T::OrderReplaceRequest] = entry<messages::OrderReplaceRequest>();
        e[T::OrderCancelRequest] = entry<messages::OrderCancelRequest>();
        e[T::Ping] = entry<messages::Ping>();
        e[T::SnapshotNews] = entry<messages::SnapshotNews>();
        e[T::SecurityList] = entry<messages::SecurityList>();
        e[T::SnapshotPositions] = entry<messages::SnapshotPositions>();
        e[T::PortfolioResponse] = entry<messages::PortfolioResponse>();
        e[T::Statistic] = entry<messages::Statistic>();
        e[T::Snapshot] = entry<messages::Snapshot>();
        e[T::Notification] = entry<messages::Notification>();
        e[T::Rejected] = entry<messages::Rejected>();
        e[T::PreselectRequest] = entry<messages::PreselectRequest>();
        e[T::PreselectResponse] = entry<messages::PreselectResponse>();
        e[T::Disconnect] = entry<messages::Disconnect>();
        e[T::Connect] = entry<messages::Connect>();
        // The prototype is still filled in so that this row passes the name check; the null
        // decoders are what prototypeFor and entryFor test.
        e[T::PreConnect] = Entry{&messages::PreConnect::default_instance(), nullptr, nullptr};
        e[T::SnapshotPositionHistory] = entry<messages::SnapshotPositionHistory>();
        e[T::Patrimonio] = entry<messages::Patrimonio>();
        e[T::Balance] = entry<messages::Balance>();
        e[T::OrderCancelReject] = entry<messages::OrderCancelReject>();
        e[T::Pong] = entry<messages::Pong>();
        e[T::UserList] = entry<messages::UserList>();
        e[T::User] = entry<messages::User>();
        e[T::NewOrderRequest] = entry<messages::NewOrderRequest>();
        e[T::PortfolioRequest] = entry<messages::PortfolioRequest>();
        e[T::IncrementalBook] = entry<messages::IncrementalBook>();
        e[T::Multibook] = entry<messages::Multibook>();
        e[T::Simultaneas] = entry<messages::Simultaneas>();
        e[T::SnapshotSimultaneas] = entry<messages::SnapshotSimultaneas>();
        e[T::SnapshotBasket] = entry<messages::SnapshotBasket>();
        e[T::Basket] = entry<messages::Basket>();
        e[T::PositionHistory] = entry<messages::PositionHistory>();
        e[T::SnapshotPrestamos] = entry<messages::SnapshotPrestamos>();
        e[T::BolsaStats] = entry<messages::BolsaStats>();
        // Catches both a forgotten row and one assigned to the wrong topic. The null test has to
        // come first, since the name is read through the prototype.
        for (std::size_t i = 0; i < T::kCount; ++i) {
            // The table and the schemas must agree name for name.
            if (e[i].prototype == nullptr ||
                e[i].prototype->GetDescriptor()->name() != TopicIdentifierHV(static_cast<T::Value>(i)).name())
                throw std::logic_error("topic table and message types disagree");
        }
        return e;
    }();
    return entries;
}

// Looked up per use (error paths only) so a logging re-init is always honoured.
std::shared_ptr<spdlog::logger> logger() { return LogConfig::get(MessageUtilHV::kLoggerName); }

}  // namespace

const google::protobuf::Message* MessageUtilHV::prototypeFor(std::int8_t id) noexcept {
    auto topic = TopicIdentifierHV::findById(id);
    if (!topic)
        return nullptr;
    // The table is indexed by the topic's position, not by the id byte, so the id must go through
    // findById first.
    const Entry& e = table()[static_cast<std::size_t>(topic->position())];
    return e.decode ? e.prototype : nullptr;
}

// The lookup uses the short schema name, without its package, so a message type finds its topic
// only while the two names are identical.
std::optional<std::string> MessageUtilHV::serializeMessageByteBuffer(const google::protobuf::Message& message) {
    const std::string& schemaName = message.GetDescriptor()->name();
    auto topic = TopicIdentifierHV::findByName(schemaName);
    if (!topic) {
        BLOG_ERROR(logger(), "error al procesar el mensaje no esta mapeado {}", schemaName);
        return std::nullopt;
    }
    const std::size_t size = message.ByteSizeLong();
    // Leaves room for the id byte, so the whole frame's length also fits an int and the cast below
    // cannot narrow.
    if (size > static_cast<std::size_t>(INT_MAX) - 1)
        throw std::length_error("message " + schemaName + " too large to frame: " + std::to_string(size) + " bytes");
    // Allocated once at its final length and encoded in place. A 5-byte encoding gives a 6-byte
    // frame, with the id at index 0 and the payload at 1 to 5; an empty encoding gives the id byte
    // alone.
    std::string frame(size + 1, '\0');
    frame[0] = static_cast<char>(topic->id());
    // A failed encoding throws, so a partly written frame is never returned.
    if (!message.SerializeToArray(frame.data() + 1, static_cast<int>(size)))
        throw std::runtime_error("could not encode message " + schemaName);
    return frame;
}

// Views the caller's bytes without copying them, so they need to stay valid only for the call.
MessagePtr MessageUtilHV::onDeserializeMessage(const std::uint8_t* data, std::size_t size) noexcept {
    return onDeserializeMessage(std::string_view(reinterpret_cast<const char*>(data), size));
}

namespace {

// The table entry of a frame's topic, or null (logged) for a frame no decoder takes.
const Entry* entryFor(std::string_view frame) {
    if (frame.empty()) {
        BLOG_ERROR(logger(), "Frame without topic id byte (empty frame)");
        return nullptr;
    }
    // Going through unsigned char gives the same signed id whether or not plain char is signed:
    // byte 0xFF becomes -1. It is widened to int for the log so that it prints as a number.
    const auto id = static_cast<std::int8_t>(static_cast<unsigned char>(frame[0]));
    auto topic = TopicIdentifierHV::findById(id);
    if (!topic) {
        BLOG_ERROR(logger(), "Unknown topic id: {}", static_cast<int>(id));
        return nullptr;
    }
    const Entry& e = table()[static_cast<std::size_t>(topic->position())];
    if (e.decode == nullptr) {
        BLOG_ERROR(logger(), "Unknown topic: {}", topic->name());
        return nullptr;
    }
    // Cannot wrap, because the empty frame was refused above. A frame holding only its id byte has
    // a payload of 0 and still goes to the decoder.
    const std::size_t payload = frame.size() - 1;
    if (payload > static_cast<std::size_t>(INT_MAX)) {
        BLOG_ERROR(logger(), "Can't parse message of type \"{}\": payload of {} bytes is too large",
                   e.prototype->GetDescriptor()->full_name(), payload);
        return nullptr;
    }
    // Points into the static table, so it stays valid after the call.
    return &e;
}

void logUnparsed(const Entry& e, std::size_t payload) {
    BLOG_ERROR(logger(), "Can't parse message of type \"{}\": invalid encoding in a payload of {} bytes",
               e.prototype->GetDescriptor()->full_name(), payload);
}

// Runs inside the catch handlers of a noexcept function, where a second exception would end the
// process, so a failure of the logging itself is swallowed. A null what means the thrown object
// was not a std::exception.
void logFailure(std::size_t size, const char* what) noexcept {
    try {
        if (what != nullptr)
            BLOG_ERROR(logger(), "Error decoding a frame of {} bytes: {}", size, what);
        else
            BLOG_ERROR(logger(), "Error decoding a frame of {} bytes", size);
    } catch (...) {
    }
}

// A frame through one of the table's decoders: null (logged) for a frame no decoder takes, one
// that does not parse, or anything thrown.
template <typename Decoded, typename DecodeFn>
Decoded decodeChecked(std::string_view frame, DecodeFn decode) noexcept {
    try {
        const Entry* e = entryFor(frame);
        if (e == nullptr)
            return nullptr;
        // entryFor has ensured at least one byte, so skipping the id stays within the frame.
        Decoded message = decode(*e, frame.data() + 1, frame.size() - 1);
        if (!message)
            logUnparsed(*e, frame.size() - 1);
        return message;
    } catch (const std::exception& ex) {
        logFailure(frame.size(), ex.what());
    } catch (...) {
        logFailure(frame.size(), nullptr);
    }
    // Reached only after one of the handlers above has logged an exception.
    return nullptr;
}

}  // namespace

MessagePtr MessageUtilHV::onDeserializeMessage(std::string_view frame) noexcept {
    return decodeChecked<MessagePtr>(
        frame, [](const Entry& e, const char* data, std::size_t size) { return e.decode(data, size); });
}

// The lambda holds the arena by reference, which is enough because decodeChecked calls it before
// returning and does not keep it.
const google::protobuf::Message* MessageUtilHV::onDeserializeMessage(std::string_view frame,
                                                                     google::protobuf::Arena& arena) noexcept {
    return decodeChecked<const Message*>(frame, [&arena](const Entry& e, const char* data, std::size_t size) {
        return e.decodeOnArena(data, size, arena);
    });
}
