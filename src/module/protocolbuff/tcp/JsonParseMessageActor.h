#pragma once

#include "module/protocolbuff/tcp/DecodedMessage.h"
#include "module/protocolbuff/tcp/HandoffOrderedActor.h"

#include "module/protocolbuff/utils/CafActors.h"

#include <string>
#include <string_view>

// Text way of reading the system's messages: a JSON object {"topic": <name>, "payload": <message
// as JSON object, or a string holding that JSON>} becomes the protocol message of the topic,
// parsed with the standard Protocol Buffers JSON mapping and told (as a MessagePtr) to the
// target actor with no sender. Line feeds are removed from the text first. An unknown topic or
// any failure is logged and tells nothing; nothing thrown leaves the actor. Only std::string
// messages are handled. Nothing in the terminal creates this actor; frames take the binary path.
class JsonParseMessageActor : public HandoffOrderedActor {
public:
    static constexpr const char* kLoggerName = "cl.nq.module.protocolbuff.tcp.ParseMessageActor";

    JsonParseMessageActor(caf::actor_config& cfg, caf::actor target);

    caf::behavior make_behavior() override;

    // The message a text names, or null (logged). Never throws.
    static MessagePtr parse(std::string_view text) noexcept;
    // The message of one text told to the target.
    void onTransportingObjects(const std::string& text) noexcept;

    // A fresh message of the type a JSON topic names, or null when the topic is unknown.
    static std::unique_ptr<google::protobuf::Message> newMessageForTopic(std::string_view topic);

private:
    caf::actor target_;
};
