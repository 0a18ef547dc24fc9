#pragma once

#include "blotter/desk/OutGate.h"

#include <gtest/gtest.h>

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A desk's sender for tests: keeps a copy of each request it takes. `link` says what the link
// does with the next ones: takes them, refuses them (a dropped link) or throws (no link at all).
class RecordingSender {
public:
    enum class Link { Up, Down, Missing };
    Link link = Link::Up;

    RequestSender sender() {
        return [this](const google::protobuf::Message& m) {
            if (link == Link::Missing)
                throw std::runtime_error("No hay conexión con el servidor");
            tried.push_back(m.GetTypeName());
            if (link == Link::Down)
                return false;
            std::shared_ptr<google::protobuf::Message> copy(m.New());
            copy->CopyFrom(m);
            sent.push_back(std::move(copy));
            return true;
        };
    }

    // The gate a desk under test sends through, over this recorder.
    const OutGate& gate() {
        if (!gate_)
            gate_.emplace(sender());
        return *gate_;
    }

    std::vector<std::shared_ptr<google::protobuf::Message>> sent;
    std::vector<std::string> tried;  // type names of every request handed over, taken or not

private:
    std::optional<OutGate> gate_;
};

// The sent request equals the expected one field by field.
inline ::testing::AssertionResult sameRequest(const google::protobuf::Message& sent,
                                              const google::protobuf::Message& expected) {
    if (sent.GetTypeName() != expected.GetTypeName())
        return ::testing::AssertionFailure()
               << "sent " << sent.GetTypeName() << ", expected " << expected.GetTypeName();
    std::string diff;
    google::protobuf::util::MessageDifferencer differ;
    differ.ReportDifferencesToString(&diff);
    if (!differ.Compare(expected, sent))
        return ::testing::AssertionFailure() << diff;
    return ::testing::AssertionSuccess();
}

// The same, with the expected request written in protobuf text format.
template <typename T>
::testing::AssertionResult sentAs(const google::protobuf::Message& sent, const std::string& text) {
    T expected;
    if (!google::protobuf::TextFormat::ParseFromString(text, &expected))
        return ::testing::AssertionFailure() << "bad expected text: " << text;
    return sameRequest(sent, expected);
}
