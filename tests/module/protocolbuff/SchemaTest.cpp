// Wire form, descriptors and JSON names of the server link's message schemas.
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
#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace pb = google::protobuf;

namespace {

// One fixture row. The meaning of text depends on kind: text format for encode, the expected hex
// for reencode. The line number serves only to find the row when a check fails.
struct WireExample {
    std::string kind, type, text, hex;
    int line = 0;
};

// Strips spaces only, not tabs or carriage returns; a string of nothing but spaces becomes empty.
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// A file that cannot be opened gives an empty list without an error here; the caller's check on
// the number of examples catches that.
std::vector<WireExample> loadExamples() {
    std::ifstream in(std::string(BLOTTER_SOURCE_DIR) + "/tests/module/protocolbuff/fixtures/wire-examples.txt");
    std::vector<WireExample> out;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cols;
        std::size_t start = 0;
        // Cuts at each space-bar-space and steps 3 characters past it. A row such as encode | Ping
        // | id: "a" | 0a0161 yields three columns here, and the fourth is what remains after the
        // loop.
        for (std::size_t bar; (bar = line.find(" | ", start)) != std::string::npos; start = bar + 3)
            cols.push_back(line.substr(start, bar - start));
        cols.push_back(line.substr(start));
        // Records the failure and carries on with the next row. A fatal ASSERT could not be used,
        // as it needs a function returning void.
        if (cols.size() != 4)
            ADD_FAILURE() << "bad fixture line " << n;
        else
            out.push_back({trim(cols[0]), trim(cols[1]), trim(cols[2]), trim(cols[3]), n});
    }
    return out;
}

// Reads two digits per byte, so 0a0161 becomes three bytes; a single digit left over at the end is
// ignored.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and
    // index outside the digit table. Output is lower case, so the hex in the fixtures has to be as
    // well.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string serialize(const pb::Message& m) {
    std::string out;
    m.SerializeToString(&out);
    return out;
}

// Parse failures are expected for some rows; keep protobuf's own error lines out of the output.
class SilentProtobufLog {
public:
    // A null handler discards protobuf's messages, and the call returns the handler that was
    // active.
    SilentProtobufLog() { old_ = pb::SetLogHandler(nullptr); }
    // Restoring in the destructor also covers the early returns made by a failing ASSERT in the
    // test.
    ~SilentProtobufLog() { pb::SetLogHandler(old_); }

private:
    pb::LogHandler* old_;
};

}  // namespace

TEST(WireExamples, EveryExampleHoldsForItsMessage) {
    auto examples = loadExamples();
    // Without a lower bound, a missing or truncated fixture file would let the loop run over
    // little or nothing and pass.
    ASSERT_GT(examples.size(), 250u);
    SilentProtobufLog quiet;
    for (const auto& ex : examples) {
        SCOPED_TRACE("fixture line " + std::to_string(ex.line) + ": " + ex.type + " " + ex.hex);
        auto msg = MessageUtils::newMessage("messages." + ex.type);
        ASSERT_NE(msg, nullptr) << "unknown type " << ex.type;
        std::string bytes = fromHex(ex.hex);
        if (ex.kind == "encode") {
            // An encode row checks both directions: the text must serialize to exactly these
            // bytes, and the bytes must decode to an equal message.
            ASSERT_TRUE(pb::TextFormat::ParseFromString(ex.text, msg.get())) << ex.text;
            EXPECT_EQ(toHex(serialize(*msg)), ex.hex);
            auto decoded = MessageUtils::newMessage("messages." + ex.type);
            ASSERT_TRUE(decoded->ParseFromString(bytes));
            EXPECT_TRUE(MessageUtils::equals(*decoded, *msg)) << decoded->ShortDebugString();
        } else if (ex.kind == "same") {
            // A same row has bytes that must come back identical after decoding and encoding.
            ASSERT_TRUE(msg->ParseFromString(bytes));
            EXPECT_EQ(toHex(serialize(*msg)), ex.hex);
        } else if (ex.kind == "reencode") {
            // A reencode row has bytes that decode but are written back in another form, which its
            // text column gives as hex.
            ASSERT_TRUE(msg->ParseFromString(bytes));
            EXPECT_EQ(toHex(serialize(*msg)), ex.text);
        } else if (ex.kind == "reject") {
            EXPECT_FALSE(msg->ParseFromString(bytes));
        } else {
            // A mistyped kind fails instead of leaving its row unchecked.
            ADD_FAILURE() << "unknown kind " << ex.kind;
        }
    }
}

TEST(SchemaFiles, ImportsAndDeclarationOrder) {
    // Comes before the lookups because the generated pool knows only the schemas whose generated
    // code is part of the program.
    MessageUtils::registerAllSchemas();
    const auto* pool = pb::DescriptorPool::generated_pool();
    struct Expect {
        const char* file;
        std::vector<std::string> imports;
        int messages, enums;
    };
    const Expect files[] = {
        {"routing.proto", {"google/protobuf/timestamp.proto"}, 11, 13},
        {"sessions.proto", {"notification.proto"}, 5, 1},
        {"notification.proto", {"google/protobuf/any.proto", "google/protobuf/timestamp.proto"}, 3, 5},
        {"marketdata.proto", {"google/protobuf/timestamp.proto", "routing.proto"}, 18, 4},
        {"blotter.proto",
         {"routing.proto", "notification.proto", "marketdata.proto", "google/protobuf/timestamp.proto"},
         37,
         4},
        {"generalstrategy.proto", {"google/protobuf/timestamp.proto", "routing.proto"}, 4, 2},
        {"pairstrategy.proto",
         {"google/protobuf/timestamp.proto", "marketdata.proto", "routing.proto", "generalstrategy.proto",
          "notification.proto"},
         6,
         3},
        {"bktstrategy.proto",
         {"routing.proto", "notification.proto", "marketdata.proto", "generalstrategy.proto"},
         10,
         3},
    };
    int types = 0, values = 0;
    for (const auto& e : files) {
        const auto* f = pool->FindFileByName(e.file);
        // Fatal because the lines below dereference f.
        ASSERT_NE(f, nullptr) << e.file;
        EXPECT_EQ(f->package(), "messages");
        std::vector<std::string> imports;
        for (int i = 0; i < f->dependency_count(); ++i)
            imports.push_back(f->dependency(i)->name());
        // Compares the order of the imports as well as their names.
        EXPECT_EQ(imports, e.imports) << e.file;
        EXPECT_EQ(f->message_type_count(), e.messages) << e.file;
        EXPECT_EQ(f->enum_type_count(), e.enums) << e.file;
        types += f->message_type_count() + f->enum_type_count();
        for (int i = 0; i < f->enum_type_count(); ++i)
            values += f->enum_type(i)->value_count();
    }
    // The rows above add up to 94 messages and 35 enums. Only top-level types are counted, so a
    // new one has to be entered both in its row and here.
    EXPECT_EQ(types, 129);
    EXPECT_EQ(values, 251);

    const auto* blotter = pool->FindFileByName("blotter.proto");
    // Indexes start at 0, so enum 3 and message 36 are the last of blotter's 4 enums and 37
    // messages. Inserting a type earlier in the file would shift these positions.
    EXPECT_EQ(blotter->enum_type(0)->name(), "TickAction");
    EXPECT_EQ(blotter->enum_type(3)->name(), "StatusUser");
    EXPECT_EQ(blotter->message_type(5)->name(), "Asset");
    EXPECT_EQ(blotter->message_type(27)->name(), "ValuesPatrimonio");
    EXPECT_EQ(blotter->message_type(36)->name(), "UserList");
    EXPECT_EQ(pool->FindFileByName("notification.proto")->message_type(2)->name(), "Notification");
    EXPECT_EQ(pool->FindFileByName("routing.proto")->message_type(2)->name(), "basketOrder");
    for (const char* name : {"messages.TypeOrd", "messages.FXUPDATE", "messages.Trade", "messages.Subscribe"})
        EXPECT_NE(pool->FindMessageTypeByName(name), nullptr) << name;
    EXPECT_NE(pool->FindEnumTypeByName("messages.ConnectionSource"), nullptr);
    // Protobuf scopes enum values beside their enum, not inside it, so the full name has the
    // package but no enum name.
    EXPECT_NE(pool->FindEnumValueByName("messages.TRADE"), nullptr);
}

TEST(SchemaFiles, FieldsDeclaredOutOfNumberOrderKeepTheirOrder) {
    // Declaration order is part of the schema (descriptor indexes, JSON output order).
    struct Expect {
        const pb::Descriptor* type;
        std::vector<int> numbers;
    };
    const Expect cases[] = {
        {messages::IncrementalBook::descriptor(), {4, 7, 8, 6, 10, 1, 2}},
        {messages::basketOrder::descriptor(), {1, 221, 98, 957, 958, 222, 223, 224}},
        {messages::SnapshotTrades::descriptor(), {2, 1}},
    };
    for (const auto& c : cases) {
        std::vector<int> numbers;
        // field(i) goes by position in the declaration, not by number: for IncrementalBook, index
        // 0 is field number 4.
        for (int i = 0; i < c.type->field_count(); ++i)
            numbers.push_back(c.type->field(i)->number());
        EXPECT_EQ(numbers, c.numbers) << c.type->name();
    }
}

TEST(SchemaFiles, DefaultsAreNotWrittenAndUnknownFieldsSurvive) {
    messages::Order order;
    // These fields do not track whether they were set, so assigning the default leaves the order
    // as empty as a new one: zero bytes.
    order.set_symbol("");
    order.set_price(0.0);
    EXPECT_EQ(order.ByteSizeLong(), 0u);
    order.set_price(-0.0);  // the sign bit makes it a non-default value
    EXPECT_GT(order.ByteSizeLong(), 0u);

    // A newer server's field 99 goes through a decode/encode cycle untouched.
    messages::Ping ping;
    // 0a0161 is the id "a". The tag 9806 is a two-byte varint: 0x18 + 6 * 128 = 792, which is 99 *
    // 8 + 0, so field 99 with wire type varint and value 5.
    ASSERT_TRUE(ping.ParseFromString(fromHex("0a0161"
                                             "9806"
                                             "05")));
    EXPECT_EQ(ping.id(), "a");
    EXPECT_EQ(toHex(serialize(ping)), "0a0161980605");
}

// JSON keys are derived from the declared names, misspellings included, so correcting a field's
// spelling would change the key even though the binary form stays the same.
TEST(SchemaFiles, JsonNamesOfMisspelledFields) {
    struct Case {
        std::string type, text, jsonKey;
    };
    const Case cases[] = {
        {"Statistic", "previusClose: 1.5", "\"previusClose\":1.5"},
        {"PortfolioResponse", "postfolio { namePortfolio: \"P\" }", "\"postfolio\":[{\"namePortfolio\":\"P\"}]"},
        {"Patrimonio", "aux_accionesNacionales: 2", "\"auxAccionesNacionales\":2"},
        {"Order", "commission_type: \"X\"", "\"commissionType\":\"X\""},
        {"ValuesPatrimonio", "porcentage: 0.25", "\"porcentage\":0.25"},
    };
    for (const auto& c : cases) {
        auto msg = MessageUtils::newMessage("messages." + c.type);
        ASSERT_NE(msg, nullptr);
        ASSERT_TRUE(pb::TextFormat::ParseFromString(c.text, msg.get())) << c.text;
        std::string json;
        ASSERT_TRUE(pb::util::MessageToJsonString(*msg, &json).ok());
        // Searches for the fragment only, which leaves the rest of the JSON text open.
        EXPECT_NE(json.find(c.jsonKey), std::string::npos) << json;
        auto back = MessageUtils::newMessage("messages." + c.type);
        // Reads the output back into a new message, so the key must be accepted on input and no
        // value lost on the way.
        ASSERT_TRUE(pb::util::JsonStringToMessage(json, back.get()).ok());
        EXPECT_TRUE(MessageUtils::equals(*back, *msg));
    }
    // The declared name is accepted on input as well as the JSON name.
    messages::Order order;
    ASSERT_TRUE(pb::util::JsonStringToMessage(R"({"commission_type":"Y"})", &order).ok());
    EXPECT_EQ(order.commission_type(), "Y");
}
