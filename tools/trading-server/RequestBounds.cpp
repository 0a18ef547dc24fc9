/*
 * Checks and repairs protobuf messages through reflection, so most rules follow a field's name and
 * type instead of being written per message. The refusal methods return the first reason found, as
 * text for the user, and an empty string when there is none. cut and scrub are the counterparts
 * that change the message: one shortens long strings, the other replaces characters that are not
 * allowed. Both sides share boundOf and the walkers below, which keeps a check and its repair in
 * agreement. The order checks at the end add rules that depend on the order's type and strategy.
 */
#include "RequestBounds.h"

#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/OrderLimits.h"

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <type_traits>
#include <vector>

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx, which is what the mask
// tests.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Counts the bytes that start a character, so "ñ" is two bytes but one character.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](unsigned char c) { return !continuation(c); }));
}

// The first `bound` characters, never half of one.
std::string firstCharacters(const std::string& text, std::size_t bound) {
    // With "año" and a bound of 2, "a" and the first byte of "ñ" raise seen to 2, the second byte
    // of "ñ" is skipped, and "o" at index 3 finds seen == bound: the result is the first 3 bytes,
    // "añ".
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!continuation(static_cast<unsigned char>(text[i])) && seen++ == bound)
            return text.substr(0, i);
    return text;
}

// What the user reads for a field of an order; its own name otherwise.
std::string labelOf(const FieldDescriptor& field) {
    // Keys are the field names exactly as the message declares them, case included. A field
    // missing here still gets a readable reason, only with its raw name.
    static const std::map<std::string, std::string> labels = {
        {"tif", "TIF"},
        {"currency", "Moneda"},
        {"handlInst", "HandlInst"},
        {"broker", "Corredor"},
        {"exStrategy", "Estrategia de ejecución"},
        {"strategyOrder", "Estrategia"},
        {"settlType", "Liquidación"},
        {"securityType", "Clase"},
        {"securityExchange", "Destino"},
        {"side", "Lado"},
        {"ordType", "Tipo"},
        {"ordStatus", "Estado"},
        {"execType", "Tipo de ejecución"},
        {"spread", "Spread"},
        {"limit", "Límite"},
        {"riskRate", "Minutos"},
        {"amount", "Monto"},
        {"orderQty", "Cantidad"},
        {"price", "Precio"},
        {"maxFloor", "Cantidad visible"},
        {"quantity", "Cantidad"},
        {"availableQuantity", "Cantidad disponible"},
        {"averagePurchasePrice", "Precio medio de compra"},
        {"purchaseAmount", "Monto de compra"},
        {"marketPrice", "Precio de mercado"},
        {"marketValue", "Valor de mercado"},
        {"priceVariation", "Variación"},
        {"guarantee", "Garantía"},
        {"garantia", "Garantía"},
        {"compraPlazo", "Compra a plazo"},
    };
    const auto it = labels.find(field.name());
    return it == labels.end() ? field.name() : it->second;
}

template <typename F>
void forEachSetField(const Message& m, F f) {
    // The fields are collected before f runs, so f may modify the message, as cut and scrub do.
    std::vector<const FieldDescriptor*> fields;
    // ListFields gives only the fields that are set, and repeated ones only when they have
    // elements. They come in order of field number, which decides the reason reported when several
    // fields are wrong.
    m.GetReflection()->ListFields(m, &fields);
    for (const auto* field : fields)
        f(*field);
}

// A character a field may not hold, as the reason names it.
std::string codePoint(const LogText::Escape& e) {
    // Room for the longest result: "byte 0x" with eight hexadecimal digits is 15 characters, plus
    // the terminating null.
    char out[16];
    std::snprintf(out, sizeof out, e.invalid ? "byte 0x%02X" : "U+%04X", static_cast<unsigned>(e.point));
    return out;
}

// Every string but cipher text: ids and short fields as a table shows them, free text as a
// notice or a cell does.
bool checkedForCharacters(const FieldDescriptor& field) {
    // Secrets are recognised by their bound alone, so kSecretLength must stay different from the
    // other bounds; if it equalled one of them, the fields under that bound would skip the
    // character check too.
    return RequestBounds::boundOf(field) != RequestBounds::kSecretLength;
}

// Calls f(field, index, value) for every string field checkedForCharacters, nested and repeated
// ones included; f answers whether to go on.
template <typename M, typename F>
bool forEachCheckedString(M& m, F& f) {
    const auto* reflection = m.GetReflection();
    // Shared by the whole walk at this level: once f answers false, the loop below does nothing
    // for the remaining fields, and the value returned stops the levels above in the same way.
    bool more = true;
    // M is deduced as const Message or Message. The const walk reads nested messages in place, and
    // the other one gets mutable access so that f can write to them.
    const auto nested = [&](const FieldDescriptor& field, int i) -> M& {
        if constexpr (std::is_const_v<M>)
            return field.is_repeated() ? reflection->GetRepeatedMessage(m, &field, i)
                                       : reflection->GetMessage(m, &field);
        else
            return field.is_repeated() ? *reflection->MutableRepeatedMessage(&m, &field, i)
                                       : *reflection->MutableMessage(&m, &field);
    };
    forEachSetField(m, [&](const FieldDescriptor& field) {
        // A single field is treated as a list of one, and its index 0 is then ignored by the
        // non-repeated accessors.
        const int count = field.is_repeated() ? reflection->FieldSize(m, &field) : 1;
        for (int i = 0; i < count && more; ++i) {
            if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
                more = forEachCheckedString(nested(field, i), f);
            else if (field.cpp_type() == FieldDescriptor::CPPTYPE_STRING && checkedForCharacters(field))
                more = f(m, field, i);
        }
    });
    return more;
}

}  // namespace

// The tests run from the most specific group to the default, and the first match wins. Names are
// compared in lower case, so the literals here must be lower case as well: "codeOperator" matches
// "codeoperator".
std::size_t RequestBounds::boundOf(const FieldDescriptor& field) {
    const auto name = lower(field.name());
    if (name == "password" || name == "token" || name == "tokenkeycloak")
        return kSecretLength;
    if (name == "text" || name == "message" || name == "description")
        return kTextLength;
    static const char* const ids[] = {"folio",    "account",      "symbol",     "username",
                                      "operator", "codeoperator", "instrument", "marginaccount"};
    // Looks only at the last two letters, so "orderId" and plain "id" both count. The size test
    // comes first because size() - 2 would wrap around for a shorter name.
    const bool id = name.size() >= 2 && name.compare(name.size() - 2, 2, "id") == 0;
    if (id || std::find(std::begin(ids), std::end(ids), name) != std::end(ids))
        return kIdLength;
    return kFieldLength;
}

// Goes down into nested messages and returns the first string that is too long. Bounds are in
// characters, not bytes, so accented text is allowed the same length as plain text.
std::string RequestBounds::lengthRefusal(const Message& m) {
    const auto* reflection = m.GetReflection();
    std::string why;
    forEachSetField(m, [&](const FieldDescriptor& field) {
        // forEachSetField cannot be stopped early, so the remaining fields are passed over once
        // there is a reason.
        if (!why.empty())
            return;
        const bool repeated = field.is_repeated();
        const int count = repeated ? reflection->FieldSize(m, &field) : 1;
        for (int i = 0; i < count && why.empty(); ++i) {
            if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                why = lengthRefusal(repeated ? reflection->GetRepeatedMessage(m, &field, i)
                                             : reflection->GetMessage(m, &field));
            } else if (field.cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
                // The reference accessors may build the value in scratch and return a reference to
                // it, so scratch has to live as long as value.
                std::string scratch;
                const std::string& value = repeated ? reflection->GetRepeatedStringReference(m, &field, i, &scratch)
                                                    : reflection->GetStringReference(m, &field, &scratch);
                const auto bound = boundOf(field);
                // Bytes first: no need to count the characters of what is short anyway.
                if (value.size() > bound && characters(value) > bound)
                    why = "Campo " + field.name() + " demasiado largo: " + std::to_string(characters(value)) +
                          " caracteres, máximo " + std::to_string(bound);
            }
        }
    });
    return why;
}

// Shortens in place what lengthRefusal would refuse, nested messages included; afterwards
// lengthRefusal finds nothing to report.
void RequestBounds::cut(Message& m) {
    const auto* reflection = m.GetReflection();
    forEachSetField(m, [&](const FieldDescriptor& field) {
        const bool repeated = field.is_repeated();
        const int count = repeated ? reflection->FieldSize(m, &field) : 1;
        for (int i = 0; i < count; ++i) {
            if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                cut(repeated ? *reflection->MutableRepeatedMessage(&m, &field, i)
                             : *reflection->MutableMessage(&m, &field));
            } else if (field.cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
                std::string scratch;
                const std::string& value = repeated ? reflection->GetRepeatedStringReference(m, &field, i, &scratch)
                                                    : reflection->GetStringReference(m, &field, &scratch);
                const auto bound = boundOf(field);
                // A string has at least as many bytes as characters, so one within the bound in
                // bytes needs no change. One that is over in bytes but not in characters goes on,
                // and firstCharacters returns it whole.
                if (value.size() <= bound)
                    continue;
                // A separate string is needed because value may refer to the very field that is
                // overwritten next.
                auto shorter = firstCharacters(value, bound);
                if (repeated)
                    reflection->SetRepeatedString(&m, &field, i, std::move(shorter));
                else
                    reflection->SetString(&m, &field, std::move(shorter));
            }
        }
    });
}

// Looks at the order's own single enum and double fields only; repeated fields and nested messages
// are not entered. numberRefusal is the one that goes deeper, but it does not check enums.
std::string RequestBounds::orderRefusal(const messages::Order& order) {
    const auto* reflection = order.GetReflection();
    std::string why;
    forEachSetField(order, [&](const FieldDescriptor& field) {
        if (!why.empty() || field.is_repeated())
            return;
        if (field.cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
            // The raw number is read because an open enum keeps a value it has no name for, and
            // the lookup by number below then finds no descriptor.
            const int number = reflection->GetEnumValue(order, &field);
            if (!field.enum_type()->FindValueByNumber(number))
                why = "Valor no válido en " + labelOf(field) + ": " + std::to_string(number) +
                      " no es uno de los conocidos";
        } else if (field.cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE) {
            const double value = reflection->GetDouble(order, &field);
            // This test has to come first: NaN compares false with everything, so it would pass
            // both the maximum and the negative test.
            if (!std::isfinite(value))
                why = "Valor no válido en " + labelOf(field) + ": no es un número";
            else if (std::fabs(value) > kLargestValue)
                why = "Valor no válido en " + labelOf(field) + ": supera el máximo";
            else if (field.name() == "amount" && value < 0)
                why = "Valor no válido en " + labelOf(field) + ": negativo";
        }
    });
    return why;
}

// Returns the first character that may not appear, named by field and code point. Secrets are left
// out by the walker.
std::string RequestBounds::characterRefusal(const Message& m) {
    std::string why;
    auto find = [&](const Message& owner, const FieldDescriptor& field, int i) {
        std::string scratch;
        const auto* r = owner.GetReflection();
        const std::string& value = field.is_repeated() ? r->GetRepeatedStringReference(owner, &field, i, &scratch)
                                                       : r->GetStringReference(owner, &field, &scratch);
        if (const auto e = LogText::firstEscaped(value)) {
            why = "Campo " + field.name() + " con un carácter no permitido (" + codePoint(*e) + ")";
            // False ends the walk, so a later field cannot overwrite the reason.
            return false;
        }
        return true;
    };
    // The walker takes its callback by non-const reference, hence a named lambda and not one
    // written in the call.
    forEachCheckedString(m, find);
    return why;
}

// Changes in place the strings characterRefusal would complain about, over the same set of fields.
void RequestBounds::scrub(Message& m) {
    auto replace = [](Message& owner, const FieldDescriptor& field, int i) {
        const auto* r = owner.GetReflection();
        std::string scratch;
        const std::string& value = field.is_repeated() ? r->GetRepeatedStringReference(owner, &field, i, &scratch)
                                                       : r->GetStringReference(owner, &field, &scratch);
        // Strings that need no replacement are not written back.
        if (LogText::clean(value))
            return true;
        auto clean = LogText::replaced(value, "\xEF\xBF\xBD");
        field.is_repeated() ? r->SetRepeatedString(&owner, &field, i, std::move(clean))
                            : r->SetString(&owner, &field, std::move(clean));
        // Goes on after a replacement too, since every string has to be visited, not just the
        // first bad one.
        return true;
    };
    forEachCheckedString(m, replace);
}

// Length goes first, so the characters are examined only in a message whose strings are all within
// their bounds.
std::string RequestBounds::textRefusal(const Message& m) {
    auto why = lengthRefusal(m);
    if (why.empty())
        why = characterRefusal(m);
    return why;
}

// Covers double and float fields at any depth, repeated ones included. The sign is not examined,
// so negative values pass up to the same magnitude as positive ones.
std::string RequestBounds::numberRefusal(const Message& m) {
    const auto* reflection = m.GetReflection();
    std::string why;
    const auto check = [&](const FieldDescriptor& field, double value) {
        if (!std::isfinite(value))
            why = "Valor no válido en " + labelOf(field) + ": no es un número";
        else if (std::fabs(value) > kLargestValue)
            why = "Valor no válido en " + labelOf(field) + ": supera el máximo";
    };
    forEachSetField(m, [&](const FieldDescriptor& field) {
        const bool repeated = field.is_repeated();
        const int count = repeated ? reflection->FieldSize(m, &field) : 1;
        for (int i = 0; i < count && why.empty(); ++i) {
            switch (field.cpp_type()) {
            case FieldDescriptor::CPPTYPE_MESSAGE:
                why = numberRefusal(repeated ? reflection->GetRepeatedMessage(m, &field, i)
                                             : reflection->GetMessage(m, &field));
                break;
            case FieldDescriptor::CPPTYPE_DOUBLE:
                check(field, repeated ? reflection->GetRepeatedDouble(m, &field, i) : reflection->GetDouble(m, &field));
                break;
            case FieldDescriptor::CPPTYPE_FLOAT:
                // Widening a float to double is exact and keeps NaN and infinity, so the one check
                // serves both types.
                check(field, repeated ? reflection->GetRepeatedFloat(m, &field, i) : reflection->GetFloat(m, &field));
                break;
            // Integers, enums and strings pass without a look.
            default:
                break;
            }
        }
    });
    return why;
}

// Each check runs only while the earlier ones found nothing, so the user sees one reason at a
// time. orderRefusal leads, which means the later checks receive only finite numbers and known
// enum values from the order's own fields.
std::string RequestBounds::keptOrderRefusal(const messages::Order& order) {
    auto why = orderRefusal(order);
    if (why.empty())
        why = OrderLimits::quantityRefusal(
            order.orderqty(), OrderLimits::wholeUnits(order.securitytype(), order.symbol()), order.symbol());
    if (why.empty())
        why =
            OrderLimits::priceRefusal(order.price(), order.ordtype() == messages::LIMIT && OrderLimits::priced(order));
    // The visible quantity is checked for every order, whatever its type.
    if (why.empty())
        why = OrderLimits::visibleRefusal(order.maxfloor());
    if (why.empty())
        why = unusedFieldsRefusal(order);
    return why;
}

// Lets through plain zero and positive values up to OrderLimits::kMaxPrice, a value the strategy
// ignores but the order still carries. Negative zero is refused: -0.0 == 0 holds, but the sign bit
// keeps it from returning here, and it ends as negative below.
std::string RequestBounds::unusedFieldRefusal(const std::string& label, double value) {
    if (value == 0 && !std::signbit(value))
        return {};
    if (!std::isfinite(value))
        return "Valor no válido en " + label + ": no es un número";
    if (value < 0 || std::signbit(value))
        return "Valor no válido en " + label + ": negativo";
    if (value > OrderLimits::kMaxPrice)
        return "Valor no válido en " + label + ": supera el máximo";
    return {};
}

// For these strategies unusedFieldsRefusal leaves the limit alone; for any other it must pass
// unusedFieldRefusal.
bool RequestBounds::limitIsAPrice(messages::StrategyOrder strategy) {
    return strategy == messages::BEST || strategy == messages::BASKET_AGGRESSIVE ||
           strategy == messages::BASKET_PASSIVE || strategy == messages::BASKET_LAST || strategy == messages::OCO;
}

// OCO is in both lists, so neither of its fields is checked as unused. HOLGURA has only its limit
// checked, and BEST only its spread.
bool RequestBounds::spreadIsUsed(messages::StrategyOrder strategy) {
    return strategy == messages::HOLGURA || strategy == messages::OCO;
}

// A strategy in neither list has both fields checked, the limit first: with a limit of -1 and a
// spread of -2, the reason names "Límite".
std::string RequestBounds::unusedFieldsRefusal(const messages::Order& order) {
    std::string why;
    if (!limitIsAPrice(order.strategyorder()))
        why = unusedFieldRefusal("Límite", order.limit());
    if (why.empty() && !spreadIsUsed(order.strategyorder()))
        why = unusedFieldRefusal("Spread", order.spread());
    return why;
}
