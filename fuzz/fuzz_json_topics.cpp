// Arbitrary bytes as the text form of a message: {"topic": <name>, "payload": <JSON>}. A text
// that reads as a message must read back equal from the JSON the library writes for it.
// The actor headers come before Qt's, whose "slots" macro they cannot stand.
#include "module/protocolbuff/tcp/JsonParseMessageActor.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include "FuzzSupport.h"

#include <google/protobuf/util/json_util.h>
#include <nlohmann/json.hpp>

#include <algorithm>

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
    fuzz::check(reread && MessageUtils::equals(*reread, *message), "the written JSON reads back different");
    return 0;
}
