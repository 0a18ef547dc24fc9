#include "RequestBounds.h"

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <vector>

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](unsigned char c) { return !continuation(c); }));
}

// The first `bound` characters, never half of one.
std::string firstCharacters(const std::string& text, std::size_t bound) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!continuation(static_cast<unsigned char>(text[i])) && seen++ == bound)
            return text.substr(0, i);
    return text;
}

// What the user reads for a field of an order; its own name otherwise.
std::string labelOf(const FieldDescriptor& field) {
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
    };
    const auto it = labels.find(field.name());
    return it == labels.end() ? field.name() : it->second;
}

template <typename F>
void forEachSetField(const Message& m, F f) {
    std::vector<const FieldDescriptor*> fields;
    m.GetReflection()->ListFields(m, &fields);
    for (const auto* field : fields)
        f(*field);
}

}  // namespace

std::size_t RequestBounds::boundOf(const FieldDescriptor& field) {
    const auto name = lower(field.name());
    if (name == "password" || name == "token" || name == "tokenkeycloak")
        return kSecretLength;
    if (name == "text" || name == "message" || name == "description")
        return kTextLength;
    static const char* const ids[] = {"folio",    "account",      "symbol",     "username",
                                      "operator", "codeoperator", "instrument", "marginaccount"};
    const bool id = name.size() >= 2 && name.compare(name.size() - 2, 2, "id") == 0;
    if (id || std::find(std::begin(ids), std::end(ids), name) != std::end(ids))
        return kIdLength;
    return kFieldLength;
}

std::string RequestBounds::lengthRefusal(const Message& m) {
    const auto* reflection = m.GetReflection();
    std::string why;
    forEachSetField(m, [&](const FieldDescriptor& field) {
        if (!why.empty())
            return;
        const bool repeated = field.is_repeated();
        const int count = repeated ? reflection->FieldSize(m, &field) : 1;
        for (int i = 0; i < count && why.empty(); ++i) {
            if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                why = lengthRefusal(repeated ? reflection->GetRepeatedMessage(m, &field, i)
                                             : reflection->GetMessage(m, &field));
            } else if (field.cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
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
                if (value.size() <= bound)
                    continue;
                auto shorter = firstCharacters(value, bound);
                if (repeated)
                    reflection->SetRepeatedString(&m, &field, i, std::move(shorter));
                else
                    reflection->SetString(&m, &field, std::move(shorter));
            }
        }
    });
}

std::string RequestBounds::orderRefusal(const messages::Order& order) {
    const auto* reflection = order.GetReflection();
    std::string why;
    forEachSetField(order, [&](const FieldDescriptor& field) {
        if (!why.empty() || field.is_repeated())
            return;
        if (field.cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
            const int number = reflection->GetEnumValue(order, &field);
            if (!field.enum_type()->FindValueByNumber(number))
                why = "Valor no válido en " + labelOf(field) + ": " + std::to_string(number) +
                      " no es uno de los conocidos";
        } else if (field.cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE) {
            const double value = reflection->GetDouble(order, &field);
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
