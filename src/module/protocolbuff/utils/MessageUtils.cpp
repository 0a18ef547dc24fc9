/*
 * Compares, prints and creates protobuf messages through descriptors and reflection, so equals()
 * and maskSecrets() pick up a new schema field without a change here. equals() walks the fields
 * and hands each to sameSingular() or sameElement(), which call equals() again for nested
 * messages. redactedText() works on its own copy, because maskSecrets() overwrites fields in
 * place. newMessage() runs registerAllSchemas() before its look-up; the one-time static in there
 * is the only state kept between calls.
 */
#include "module/protocolbuff/utils/MessageUtils.h"

#include "blotter.pb.h"
#include "bktstrategy.pb.h"
#include "generalstrategy.pb.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "pairstrategy.pb.h"
#include "routing.pb.h"
#include "sessions.pb.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <stdexcept>

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace {

template <typename F>
bool sameFloating(F a, F b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// `i` must be in range for both messages and both must be of the type that declares `f`; equals()
// checks the type and the sizes before it calls this.
bool sameElement(const Message& a, const Message& b, const FieldDescriptor* f, int i) {
    const Reflection* ra = a.GetReflection();
    const Reflection* rb = b.GetReflection();
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return ra->GetRepeatedInt32(a, f, i) == rb->GetRepeatedInt32(b, f, i);
    case FieldDescriptor::CPPTYPE_INT64:
        return ra->GetRepeatedInt64(a, f, i) == rb->GetRepeatedInt64(b, f, i);
    case FieldDescriptor::CPPTYPE_UINT32:
        return ra->GetRepeatedUInt32(a, f, i) == rb->GetRepeatedUInt32(b, f, i);
    case FieldDescriptor::CPPTYPE_UINT64:
        return ra->GetRepeatedUInt64(a, f, i) == rb->GetRepeatedUInt64(b, f, i);
    case FieldDescriptor::CPPTYPE_DOUBLE:
        return sameFloating(ra->GetRepeatedDouble(a, f, i), rb->GetRepeatedDouble(b, f, i));
    case FieldDescriptor::CPPTYPE_FLOAT:
        return sameFloating(ra->GetRepeatedFloat(a, f, i), rb->GetRepeatedFloat(b, f, i));
    case FieldDescriptor::CPPTYPE_BOOL:
        return ra->GetRepeatedBool(a, f, i) == rb->GetRepeatedBool(b, f, i);
    // Compared by number, so two values the enumeration does not declare can still be told apart.
    case FieldDescriptor::CPPTYPE_ENUM:
        return ra->GetRepeatedEnumValue(a, f, i) == rb->GetRepeatedEnumValue(b, f, i);
    case FieldDescriptor::CPPTYPE_STRING:
        return ra->GetRepeatedString(a, f, i) == rb->GetRepeatedString(b, f, i);
    case FieldDescriptor::CPPTYPE_MESSAGE:
        return MessageUtils::equals(ra->GetRepeatedMessage(a, f, i), rb->GetRepeatedMessage(b, f, i));
    }
    return false;
}

// Presence is looked at for message fields only. An unset scalar reads as its default, so it
// equals one explicitly set to that default.
bool sameSingular(const Message& a, const Message& b, const FieldDescriptor* f) {
    const Reflection* ra = a.GetReflection();
    const Reflection* rb = b.GetReflection();
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return ra->GetInt32(a, f) == rb->GetInt32(b, f);
    case FieldDescriptor::CPPTYPE_INT64:
        return ra->GetInt64(a, f) == rb->GetInt64(b, f);
    case FieldDescriptor::CPPTYPE_UINT32:
        return ra->GetUInt32(a, f) == rb->GetUInt32(b, f);
    case FieldDescriptor::CPPTYPE_UINT64:
        return ra->GetUInt64(a, f) == rb->GetUInt64(b, f);
    case FieldDescriptor::CPPTYPE_DOUBLE:
        return sameFloating(ra->GetDouble(a, f), rb->GetDouble(b, f));
    case FieldDescriptor::CPPTYPE_FLOAT:
        return sameFloating(ra->GetFloat(a, f), rb->GetFloat(b, f));
    case FieldDescriptor::CPPTYPE_BOOL:
        return ra->GetBool(a, f) == rb->GetBool(b, f);
    case FieldDescriptor::CPPTYPE_ENUM:
        return ra->GetEnumValue(a, f) == rb->GetEnumValue(b, f);
    case FieldDescriptor::CPPTYPE_STRING:
        return ra->GetString(a, f) == rb->GetString(b, f);
    case FieldDescriptor::CPPTYPE_MESSAGE:
        // GetMessage() on an unset field gives the default instance, so without this test an unset
        // message would equal one that is set but empty.
        if (ra->HasField(a, f) != rb->HasField(b, f))
            return false;
        return !ra->HasField(a, f) || MessageUtils::equals(ra->GetMessage(a, f), rb->GetMessage(b, f));
    }
    return false;
}

// The bytes follow the order in which the unknown fields are held, so the same fields in another
// order compare as different in equals().
std::string unknownBytes(const Message& m) {
    std::string out;
    m.GetReflection()->GetUnknownFields(m).SerializeToString(&out);
    return out;
}

// Changes `m` itself and goes down through nested messages, so a secret is masked at whatever
// depth its field sits. Pass a copy, never a message still in use.
void maskSecrets(Message& m) {
    const Descriptor* d = m.GetDescriptor();
    const Reflection* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        // Fields of type bytes have this C++ type too, so they are masked by the same rule. A
        // number is left readable even when its name matches.
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_STRING && MessageUtils::isSecretField(f)) {
            if (f->is_repeated()) {
                for (int k = 0; k < r->FieldSize(m, f); ++k)
                    r->SetRepeatedString(&m, f, k, "***");
            } else if (!r->GetString(m, f).empty()) {
                // An empty secret stays empty, so the log still shows whether a value was there.
                // The length of the real one is not shown, as the mask has a fixed width.
                r->SetString(&m, f, "***");
            }
        } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (f->is_repeated()) {
                for (int k = 0; k < r->FieldSize(m, f); ++k)
                    maskSecrets(*r->MutableRepeatedMessage(&m, f, k));
            } else if (r->HasField(m, f)) {
                // MutableMessage() creates the field when it is unset, so without the HasField()
                // test the printed text would gain empty messages that the original never had.
                maskSecrets(*r->MutableMessage(&m, f));
            }
        }
    }
    // Unknown fields could carry anything; only their presence is shown.
    r->MutableUnknownFields(&m)->Clear();
}

}  // namespace

// A null type is answered like an undeclared number, so a caller gets a printable name in either
// case.
std::string MessageUtils::enumName(const EnumDescriptor* type, int number) {
    if (type)
        if (const auto* value = type->FindValueByNumber(number))
            return value->name();
    return "UNRECOGNIZED";
}

std::vector<std::string> MessageUtils::enumValues(const EnumDescriptor* type) {
    std::vector<std::string> out;
    if (type)
        for (int i = 0; i < type->value_count(); ++i)
            out.push_back(type->value(i)->name());
    out.emplace_back(kUnrecognized);
    return out;
}

// An empty result means the name is valid but has no number; an unknown name throws instead. With
// a null type every name throws, kUnrecognized included.
std::optional<int> MessageUtils::enumValueOf(const EnumDescriptor* type, std::string_view name) {
    if (!type)
        throw std::invalid_argument("No enum constant " + std::string(name));
    if (const auto* value = type->FindValueByName(std::string(name)))
        return value->number();
    if (name == kUnrecognized)
        return std::nullopt;
    throw std::invalid_argument("No enum constant " + type->full_name() + "." + std::string(name));
}

bool MessageUtils::equals(const Message& a, const Message& b) {
    if (&a == &b)
        return true;
    // Descriptors are compared by address, so messages of two types are unequal even if their
    // fields match. The reflection calls below rely on this, since a field descriptor is valid
    // only for its own type.
    if (a.GetDescriptor() != b.GetDescriptor())
        return false;
    const Descriptor* d = a.GetDescriptor();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        if (f->is_repeated()) {
            int n = a.GetReflection()->FieldSize(a, f);
            // The sizes must match before the loop, or index k could run past the end of the
            // shorter list in `b`.
            if (n != b.GetReflection()->FieldSize(b, f))
                return false;
            for (int k = 0; k < n; ++k)
                if (!sameElement(a, b, f, k))
                    return false;
        } else if (!sameSingular(a, b, f)) {
            return false;
        }
    }
    return unknownBytes(a) == unknownBytes(b);
}

// Matches any part of the name in any letter case, so "accessToken" counts as secret. It goes by
// the name alone; a new secret field named otherwise is printed in clear until its word is added
// here.
bool MessageUtils::isSecretField(const FieldDescriptor* field) {
    std::string name = field->name();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("password") != std::string::npos || name.find("token") != std::string::npos ||
           name.find("secret") != std::string::npos;
}

std::string MessageUtils::redactedText(const Message& message) {
    std::unique_ptr<Message> copy(message.New());
    copy->CopyFrom(message);
    // The cast is null for every other type. Swapping with a message that holds only the two key
    // fields drops all the rest, unknown fields included, and fields added to the type later stay
    // hidden too.
    if (auto* custody = dynamic_cast<messages::PositionHistory*>(copy.get())) {
        messages::PositionHistory key;
        key.set_account(custody->account());
        key.set_instrument(custody->instrument());
        custody->Swap(&key);
    }
    // Read before maskSecrets(), which clears the unknown fields.
    bool hadUnknown = !copy->GetReflection()->GetUnknownFields(*copy).empty();
    maskSecrets(*copy);
    google::protobuf::TextFormat::Printer printer;
    printer.SetSingleLineMode(true);
    printer.SetUseUtf8StringEscaping(true);
    std::string text;
    printer.PrintToString(*copy, &text);
    // Single-line mode leaves a space after the last field. Without the trim, a message with no
    // fields set could not be told by text.empty(), and others would end in two spaces before the
    // brace.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    std::string out = message.GetDescriptor()->name() + " {" + (text.empty() ? "" : " " + text + " ") + "}";
    if (hadUnknown)
        out += " (+campos desconocidos)";
    return out;
}

// A user without roles reads as an empty list and gets false. "Admin" does not match.
bool MessageUtils::hasAdminAccess(const messages::User& user) {
    const auto& access = user.roles().access();
    return std::find(access.begin(), access.end(), "admin") != access.end();
}

void MessageUtils::registerAllSchemas() {
    // Touching one type of every schema file keeps each file's registration in the program, so
    // look-ups by name find every type even from a static library.
    static const bool once = [] {
        // One type for each schema header included above; a new schema file needs its own entry
        // here.
        const Descriptor* anchors[] = {
            messages::Order::descriptor(),         messages::Notification::descriptor(),
            messages::Connect::descriptor(),       messages::Subscribe::descriptor(),
            messages::FXUPDATE::descriptor(),      messages::User::descriptor(),
            messages::PairsStrategy::descriptor(), messages::Basket::descriptor(),
        };
        return anchors[0] != nullptr;
    }();
    (void)once;
}

std::unique_ptr<Message> MessageUtils::newMessage(std::string_view fullName) {
    registerAllSchemas();
    const Descriptor* d =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(fullName));
    if (!d)
        return nullptr;
    // The factory keeps the prototype; New() makes a separate object, which the caller owns.
    const Message* prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(d);
    return prototype ? std::unique_ptr<Message>(prototype->New()) : nullptr;
}
