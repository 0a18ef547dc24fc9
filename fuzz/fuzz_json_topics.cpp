// Arbitrary bytes as the text form of a message: {"topic": <name>, "payload": <JSON>}. A text
// that reads as a message must read back equal from the JSON the library writes for it.
#include "module/protocolbuff/tcp/JsonParseMessageActor.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include "FuzzSupport.h"

#include <google/protobuf/util/json_util.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// The JSON writer leaves out a zero in a field without presence, negative zero included: such a
// field reads back as +0. Every other value keeps its sign (and the frame keeps this one).
void clearNegativeZeros(google::protobuf::Message& m) {
    using google::protobuf::FieldDescriptor;
    const auto* d = m.GetDescriptor();
    const auto* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (f->is_repeated()) {
                for (int k = 0; k < r->FieldSize(m, f); ++k)
                    clearNegativeZeros(*r->MutableRepeatedMessage(&m, f, k));
            } else if (r->HasField(m, f)) {
                clearNegativeZeros(*r->MutableMessage(&m, f));
            }
        } else if (!f->is_repeated() && !f->has_presence()) {
            if (f->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE && r->GetDouble(m, f) == 0)
                r->SetDouble(&m, f, 0.0);
            else if (f->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT && r->GetFloat(m, f) == 0)
                r->SetFloat(&m, f, 0.0f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::bytes(data, size);
    const MessagePtr message = JsonParseMessageActor::parse(text);
    if (!message)
        return 0;
    (void)MessageUtils::redactedText(*message);

    std::string cleaned(text);
    cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '\n'), cleaned.end());
    const std::string topic = nlohmann::json::parse(cleaned).at("topic").get<std::string>();
    std::string payload;
    fuzz::check(google::protobuf::util::MessageToJsonString(*message, &payload).ok(),
                "a read message cannot be written");
    const std::string again = nlohmann::json{{"topic", topic}, {"payload", nlohmann::json::parse(payload)}}.dump();
    const MessagePtr reread = JsonParseMessageActor::parse(again);
    std::unique_ptr<google::protobuf::Message> expected(message->New());
    expected->CopyFrom(*message);
    clearNegativeZeros(*expected);
    fuzz::check(reread && MessageUtils::equals(*reread, *expected), "the written JSON reads back different");
    return 0;
}
