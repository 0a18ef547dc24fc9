/*
 * Compares, hashes and prints an envelope of an optional context and an optional message. The
 * context counts by pointer identity and the message by content, in equality and in the hash
 * alike. Either part may be absent, and each method handles that before it dereferences anything.
 */
#include "module/protocolbuff/tcp/TransportingObjects.h"

#include "module/protocolbuff/utils/MessageUtils.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <fmt/format.h>

namespace {

constexpr std::int32_t kPrime = 59;
constexpr std::int32_t kAbsent = 43;

// 32-bit wrapping arithmetic without signed overflow.
std::int32_t wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// FNV-1a over the bytes, starting from h, so that calls can be chained: hashOf feeds the type name
// first and the encoding second.
std::uint32_t fnv1a(std::uint32_t h, std::string_view bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

}  // namespace

bool TransportingObjects::operator==(const TransportingObjects& other) const {
    if (this == &other)
        return true;
    if (ctx_ != other.ctx_)
        return false;
    if (!message_ || !other.message_)
        return !message_ && !other.message_;
    // Descriptors are compared first, so MessageUtils::equals only sees two messages of one type.
    return message_->GetDescriptor() == other.message_->GetDescriptor() &&
           MessageUtils::equals(*message_, *other.message_);
}

std::int32_t TransportingObjects::hashOf(const google::protobuf::Message& message) {
    std::string bytes;
    {
        // The streams live in their own block because their destructors finish the string; bytes
        // is complete only after it closes.
        google::protobuf::io::StringOutputStream out(&bytes);
        google::protobuf::io::CodedOutputStream coded(&out);
        // Without this, map fields could be written in varying order and equal messages would hash
        // differently.
        coded.SetSerializationDeterministic(true);
        message.SerializeToCodedStream(&coded);
    }
    std::uint32_t h = fnv1a(2166136261u, message.GetDescriptor()->full_name());
    return wrap(fnv1a(h, bytes));
}

std::int32_t TransportingObjects::hashCode() const {
    const std::uint32_t hc =
        ctx_ ? static_cast<std::uint32_t>(std::hash<const void*>{}(ctx_.get())) : static_cast<std::uint32_t>(kAbsent);
    const std::uint32_t hm =
        message_ ? static_cast<std::uint32_t>(hashOf(*message_)) : static_cast<std::uint32_t>(kAbsent);
    // Unsigned throughout, so overflow wraps. With both parts absent: 59 * (59 + 43) + 43 = 6061.
    std::uint32_t result = static_cast<std::uint32_t>(kPrime) * (static_cast<std::uint32_t>(kPrime) + hc) + hm;
    return wrap(result);
}

std::string TransportingObjects::toString() const {
    std::string ctx = ctx_ ? fmt::format("{}", ctx_.get()) : std::string("null");
    std::string message = message_ ? MessageUtils::redactedText(*message_) : std::string("null");
    return "TransportingObjects(ctx=" + ctx + ", message=" + message + ")";
}
