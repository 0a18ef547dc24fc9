// Arbitrary bytes as a received server-link frame. Whatever decodes must frame again behind the
// same topic id and decode back to an equal message; nothing may crash or leak.
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <spdlog/sinks/null_sink.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keep the error path (formatting included) but write nowhere.
    auto log = LogConfig::get(MessageUtilHV::kLoggerName);
    log->sinks() = {std::make_shared<spdlog::sinks::null_sink_mt>()};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MessagePtr message = MessageUtilHV::onDeserializeMessage(data, size);
    if (!message)
        return 0;
    auto frame = MessageUtilHV::serializeMessageByteBuffer(*message);
    if (!frame || frame->empty() || static_cast<uint8_t>((*frame)[0]) != data[0])
        std::abort();
    MessagePtr again = MessageUtilHV::onDeserializeMessage(*frame);
    if (!again || again->GetDescriptor() != message->GetDescriptor() || !MessageUtils::equals(*again, *message))
        std::abort();
    (void)MessageUtils::redactedText(*message);
    return 0;
}
