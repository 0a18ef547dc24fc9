// Arbitrary bytes decoded as every message type of the server link, then printed for the log.
#include "module/protocolbuff/utils/MessageUtils.h"

#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once, at the first input, and reused by all later ones. The schemas are registered
    // before the pool is searched by file name.
    static const std::vector<std::string> names = [] {
        MessageUtils::registerAllSchemas();
        std::vector<std::string> out;
        const auto* pool = google::protobuf::DescriptorPool::generated_pool();
        // Files the pool does not know are skipped, and message_type lists top-level types only.
        // The order here fixes which type a byte selects, so changing the list remaps saved
        // inputs.
        for (const char* file : {"routing.proto", "sessions.proto", "notification.proto", "marketdata.proto",
                                 "blotter.proto", "generalstrategy.proto", "pairstrategy.proto", "bktstrategy.proto"})
            if (const auto* f = pool->FindFileByName(file))
                for (int i = 0; i < f->message_type_count(); ++i)
                    out.push_back(f->message_type(i)->full_name());
        return out;
    }();
    if (size == 0)
        return 0;
    // The remainder keeps the index in range: with 100 names, byte 130 picks entry 30.
    const std::string& name = names[data[0] % names.size()];
    auto msg = MessageUtils::newMessage(name);
    if (msg && msg->ParseFromArray(data + 1, static_cast<int>(size - 1))) {
        (void)MessageUtils::redactedText(*msg);
        (void)MessageUtils::equals(*msg, *msg);
    }
    return 0;
}
