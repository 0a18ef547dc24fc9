#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace messages {
class User;
}

// Generic helpers on the generated messages, by descriptor and reflection.
class MessageUtils {
public:
    // Every enumeration has one value more than it declares, last of all: UNRECOGNIZED, what an
    // undeclared number reads as. It has no number.
    static constexpr const char* kUnrecognized = "UNRECOGNIZED";

    // Name of an enumeration value, "UNRECOGNIZED" for a number the enumeration does not declare.
    static std::string enumName(const google::protobuf::EnumDescriptor* type, int number);
    template <typename E>
    static std::string enumName(E value) {
        return enumName(google::protobuf::GetEnumDescriptor<E>(), static_cast<int>(value));
    }
    // The value list: the declared names in declaration order, then "UNRECOGNIZED".
    static std::vector<std::string> enumValues(const google::protobuf::EnumDescriptor* type);
    // The value of a name, letter case included: the declared number, or none for
    // "UNRECOGNIZED". Any other text throws std::invalid_argument
    // "No enum constant messages.<Enum>.<text>".
    static std::optional<int> enumValueOf(const google::protobuf::EnumDescriptor* type, std::string_view name);

    // Value equality: every field compared by value (NaN equals NaN, +0.0 differs from -0.0),
    // message fields by presence and content, unknown fields by their bytes.
    static bool equals(const google::protobuf::Message& a, const google::protobuf::Message& b);

    // One-line text form for logs with secret fields (passwords, tokens) masked. A custody
    // position shows only its key (account and instrument), never its holdings.
    static std::string redactedText(const google::protobuf::Message& message);
    static bool isSecretField(const google::protobuf::FieldDescriptor* field);

    // True when the user's roles grant the access "admin" (exact text, one element of the list).
    static bool hasAdminAccess(const messages::User& user);

    // Makes every schema file's types known to the generated pool.
    static void registerAllSchemas();

    // A new empty message of the type with this full name ("messages.Order"); null if unknown.
    static std::unique_ptr<google::protobuf::Message> newMessage(std::string_view fullName);
};
