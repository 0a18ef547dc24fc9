/*
 * Measures the strings of a protobuf message through reflection and brings overlong ones within a
 * bound chosen by field name. Each message type gets a Plan, the tree of fields worth visiting,
 * built once and held in the Plans singleton. admit() tries the cheap tests first: the size of the
 * encoding, then fitsWire over the raw bytes, then fitsPlan over the decoded message. What passes
 * none of them is copied, and boundPlan cuts or drops inside the copy, so the message handed in is
 * not modified. The outcome goes to one of two burst logs.
 */
#include "module/protocolbuff/tcp/InboundStrings.h"

#include "module/protocolbuff/tcp/InboundLimits.h"
#include "module/protocolbuff/utils/BurstLog.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <google/protobuf/reflection.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// What to look at in a message type: its string fields and the message fields whose types hold
// strings somewhere below. Built once per type and never changed.
struct Plan {
    struct Text {
        const FieldDescriptor* field;
        std::size_t bound;
        bool cut;
    };
    struct Child {
        const FieldDescriptor* field;
        const Plan* plan;
    };
    std::vector<Text> texts;
    std::vector<Child> children;
    // The same by field number, for the look at the encoding: a string's bound, or a child.
    struct ByNumber {
        int number;
        std::size_t bound;  // for a string
        const Plan* child;  // for a message
    };
    // find() does a binary search here; fields are walked in declaration order, which need not be
    // the order of their numbers.
    std::vector<ByNumber> byNumber;  // sorted
    // False while build() is still walking the type's fields; until then empty() may be true only
    // because nothing has been added yet.
    bool done = false;
    bool empty() const { return texts.empty() && children.empty(); }
    const ByNumber* find(int number) const {
        const auto it = std::lower_bound(byNumber.begin(), byNumber.end(), number,
                                         [](const ByNumber& e, int n) { return e.number < n; });
        return it != byNumber.end() && it->number == number ? &*it : nullptr;
    }
};

// Keeps two maps: schema_ is only read once the constructor has filled it, so it needs no lock,
// while others_ grows on demand under mutex_. The plans sit behind unique_ptr, so the references
// given out and the child pointers between plans stay valid when a map rehashes.
class Plans {
public:
    // The plan of a type, built on first use. The types of the server link are all built at
    // once, so that looking one up takes no lock.
    const Plan& of(const Descriptor* type) {
        if (const auto it = schema_.find(type); it != schema_.end())
            return *it->second;
        std::lock_guard lock(mutex_);
        return build(type, others_);
    }

    static Plans& instance() {
        static Plans plans;
        return plans;
    }

private:
    using Map = std::unordered_map<const Descriptor*, std::unique_ptr<Plan>>;

    Plans() {
        // Every message type of the schema files the link's messages come from.
        const auto* pool = google::protobuf::DescriptorPool::generated_pool();
        for (const char* file : {"routing.proto", "notification.proto", "sessions.proto", "marketdata.proto",
                                 "generalstrategy.proto", "blotter.proto", "pairstrategy.proto", "bktstrategy.proto"}) {
            const auto* f = pool->FindFileByName(file);
            if (f == nullptr)
                continue;
            for (int i = 0; i < f->message_type_count(); ++i)
                build(f->message_type(i), schema_);
        }
    }

    // A type's plan in `map`, built with those of the types below it.
    const Plan& build(const Descriptor* type, Map& map) {
        if (const auto it = map.find(type); it != map.end())
            return *it->second;
        if (&map == &others_)
            if (const auto it = schema_.find(type); it != schema_.end())
                return *it->second;
        // Registered before its fields are walked: when a type holds itself, directly or through
        // others, the recursive build() finds this entry and returns it instead of recursing
        // without end.
        Plan& plan = *map.emplace(type, std::make_unique<Plan>()).first->second;
        for (int i = 0; i < type->field_count(); ++i) {
            const FieldDescriptor* field = type->field(i);
            // CPPTYPE_STRING covers bytes fields as well as string ones, so both are bounded.
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
                const auto kind = InboundStrings::kindOf(*field);
                plan.texts.push_back({field, InboundStrings::boundOf(kind), InboundStrings::cuts(kind)});
                plan.byNumber.push_back({field->number(), plan.texts.back().bound, nullptr});
            } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                const Plan& child = build(field->message_type(), map);
                // One still being built (a type that holds itself) is looked at in any case.
                if (!child.empty() || !child.done) {
                    plan.children.push_back({field, &child});
                    plan.byNumber.push_back({field->number(), 0, &child});
                }
            }
        }
        std::sort(plan.byNumber.begin(), plan.byNumber.end(),
                  [](const Plan::ByNumber& a, const Plan::ByNumber& b) { return a.number < b.number; });
        plan.done = true;
        return plan;
    }

    Map schema_;  // filled in the constructor only
    std::mutex mutex_;
    Map others_;
};

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string where(const FieldDescriptor& field) { return field.containing_type()->name() + "." + field.name(); }

// Reads a base-128 varint, low seven bits first, and moves p past it: 0xAC 0x02 gives 44 + (2 <<
// 7) = 300. False when the bytes end first or when ten of them all carry the continuation bit.
bool readVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const unsigned char b = *p++;
        value |= std::uint64_t{b & 0x7fu} << shift;
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

// Whether the encoding of a message shows every string within its bound, read from the wire
// form without decoding it: a tenth of the cost of asking the decoded message. False also for
// what it does not follow (groups, a malformed length), which is then looked at decoded.
bool fitsWire(const unsigned char* p, const unsigned char* end, const Plan& plan) {
    while (p < end) {
        // A tag is the field number shifted left by three plus the wire type: 0x12 is field 2,
        // type 2 (length-delimited).
        std::uint64_t tag = 0;
        if (!readVarint(p, end, tag))
            return false;
        std::uint64_t length = 0;
        switch (tag & 7) {
        case 0:
            if (!readVarint(p, end, length))
                return false;
            continue;
        case 1:
            length = 8;
            break;
        case 5:
            length = 4;
            break;
        case 2: {
            if (!readVarint(p, end, length) || length > static_cast<std::uint64_t>(end - p))
                return false;
            const Plan::ByNumber* entry = tag >> 3 <= INT32_MAX ? plan.find(static_cast<int>(tag >> 3)) : nullptr;
            // A nested message no longer than the smallest bound holds no string above any.
            if (entry != nullptr) {
                // On the wire a string's length is its size in bytes, so the text itself is not
                // read. Each occurrence is measured, even one that a later occurrence of the same
                // field replaces in the decoded message.
                if (entry->child == nullptr
                        ? length > entry->bound
                        : length > InboundLimits::kMaxShort && !fitsWire(p, p + length, *entry->child))
                    return false;
            }
            break;
        }
        default:
            return false;
        }
        if (length > static_cast<std::uint64_t>(end - p))
            return false;
        p += length;
    }
    return true;
}

bool fitsPlan(const Message& m, const Plan& plan) {
    const Reflection& r = *m.GetReflection();
    // The reference that reflection returns may point into scratch, so it is good only until the
    // next call.
    std::string scratch;
    for (const auto& t : plan.texts) {
        if (t.field->is_repeated()) {
            const int n = r.FieldSize(m, t.field);
            for (int i = 0; i < n; ++i)
                if (r.GetRepeatedStringReference(m, t.field, i, &scratch).size() > t.bound)
                    return false;
        } else if (r.GetStringReference(m, t.field, &scratch).size() > t.bound) {
            return false;
        }
    }
    // A type can hold itself, so the plans may form a cycle; the walk still ends because it enters
    // only messages that are present.
    for (const auto& c : plan.children) {
        if (c.field->is_repeated()) {
            const int n = r.FieldSize(m, c.field);
            for (int i = 0; i < n; ++i)
                if (!fitsPlan(r.GetRepeatedMessage(m, c.field, i), *c.plan))
                    return false;
        } else if (r.HasField(m, c.field) && !fitsPlan(r.GetMessage(m, c.field), *c.plan)) {
            return false;
        }
    }
    return true;
}

// Cuts what is cut; false when the message holds a string that is dropped with it.
bool boundPlan(Message& m, const Plan& plan, InboundStrings::Outcome& out) {
    const Reflection& r = *m.GetReflection();
    std::string scratch;
    const auto note = [&out](std::string what) {
        if (out.first.empty())
            out.first = std::move(what);
    };
    // The message's own texts go first: one that cannot be cut ends the call before any child is
    // looked at.
    for (const auto& t : plan.texts) {
        const int n = t.field->is_repeated() ? r.FieldSize(m, t.field) : 1;
        for (int i = 0; i < n; ++i) {
            const std::string& s = t.field->is_repeated() ? r.GetRepeatedStringReference(m, t.field, i, &scratch)
                                                          : r.GetStringReference(m, t.field, &scratch);
            if (s.size() <= t.bound)
                continue;
            if (!t.cut) {
                note(fmt::format("{} de {} bytes, más de {}", where(*t.field), s.size(), t.bound));
                return false;
            }
            note(fmt::format("{} de {} bytes, cortado a {}", where(*t.field), s.size(), t.bound));
            // Built in full before the field is set, since s may refer to the very string being
            // replaced.
            std::string cut = InboundStrings::cutText(s, t.bound);
            if (t.field->is_repeated())
                r.SetRepeatedString(&m, t.field, i, std::move(cut));
            else
                r.SetString(&m, t.field, std::move(cut));
            ++out.cut;
        }
    }
    for (const auto& c : plan.children) {
        if (!c.field->is_repeated()) {
            // HasField is asked first because MutableMessage would create a missing message. A
            // refusal in a single child passes up to the nearest list entry, or to the top.
            if (r.HasField(m, c.field) && !boundPlan(*r.MutableMessage(&m, c.field), *c.plan, out))
                return false;
            continue;
        }
        // A list loses only its entries that are dropped; the others keep their order.
        const int n = r.FieldSize(m, c.field);
        // Places before kept hold the entries that stay; those from kept up to i hold refused
        // ones. With entries 0 to 3 and 1 refused, 2 is swapped into place 1 and 3 into place 2,
        // which leaves the refused one last for RemoveLast.
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            // Tells whether the note in out.first comes from this entry; an earlier note is not
            // wrapped in this list's name.
            const bool firstHere = out.first.empty();
            if (!boundPlan(*r.MutableRepeatedMessage(&m, c.field, i), *c.plan, out)) {
                if (firstHere)
                    out.first = fmt::format("{}: entrada descartada ({})", where(*c.field), out.first);
                ++out.dropped;
                continue;
            }
            if (kept != i)
                r.SwapElements(&m, c.field, kept, i);
            ++kept;
        }
        for (int i = kept; i < n; ++i)
            r.RemoveLast(&m, c.field);
    }
    return true;
}

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get(InboundStrings::kLoggerName);
    return logger;
}

BurstLog& cutLog() {
    static BurstLog burst(InboundStrings::kLoggerName, spdlog::level::warn,
                          "Mensajes del servidor con textos cortados a lo que las pantallas muestran");
    return burst;
}

BurstLog& droppedLog() {
    static BurstLog burst(
        InboundStrings::kLoggerName, spdlog::level::warn,
        "Mensajes del servidor descartados, entero o en parte, por un campo de texto demasiado largo");
    return burst;
}

}  // namespace

InboundStrings::Kind InboundStrings::kindOf(const FieldDescriptor& field) {
    const std::string name = lower(field.name());
    // Tested first and by substring, so a name such as AccessToken is a Secret. The tests below
    // compare the whole name: reason is a Line, but reasonCode would be Short.
    if (name.find("token") != std::string::npos || name.find("password") != std::string::npos)
        return Kind::Secret;
    if (name == "texto" || name == "message")
        return Kind::Body;
    static constexpr std::array<std::string_view, 9> kLines{"text",
                                                            "reason",
                                                            "title",
                                                            "comments",
                                                            "lineoftext",
                                                            "description",
                                                            "descripcion_cuenta",
                                                            "detalle_simultanea",
                                                            "tendencia_general"};
    if (std::find(kLines.begin(), kLines.end(), name) != kLines.end())
        return Kind::Line;
    // Any other name gets the smallest bound and is dropped rather than cut. A new free-text field
    // needs its name in the lists above to be cut instead.
    return Kind::Short;
}

std::size_t InboundStrings::boundOf(Kind kind) {
    switch (kind) {
    case Kind::Line:
        return InboundLimits::kMaxLine;
    case Kind::Body:
        return InboundLimits::kMaxBody;
    case Kind::Secret:
        return InboundLimits::kMaxSecret;
    case Kind::Short:
        break;
    }
    return InboundLimits::kMaxShort;
}

bool InboundStrings::fits(const Message& message) {
    return fitsPlan(message, Plans::instance().of(message.GetDescriptor()));
}

// Works in place. When refused is set, some texts may already be cut, so the caller has to discard
// the message, as admit() does.
InboundStrings::Outcome InboundStrings::bound(Message& message) {
    Outcome out;
    out.refused = !boundPlan(message, Plans::instance().of(message.GetDescriptor()), out);
    return out;
}

std::string InboundStrings::cutText(const std::string& text, std::size_t bound) {
    static constexpr std::string_view kEllipsis = "\u2026";
    if (text.size() <= bound)
        return text;
    // With a bound of 10 and a three-byte ellipsis, end starts at 7. In a text of two-byte
    // characters byte 7 is the second half of one, so end steps back to 6 and the result has 9
    // bytes. A bound smaller than the ellipsis gives an empty string.
    std::size_t end = bound > kEllipsis.size() ? bound - kEllipsis.size() : 0;
    // Back to the first byte of a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    std::string out = text.substr(0, end);
    if (bound >= kEllipsis.size())
        out += kEllipsis;
    return out;
}

bool InboundStrings::fitsEncoded(const Descriptor& type, std::string_view encoding) {
    const auto* p = reinterpret_cast<const unsigned char*>(encoding.data());
    return fitsWire(p, p + encoding.size(), Plans::instance().of(&type));
}

MessagePtr InboundStrings::admit(MessagePtr message, std::string_view encoding) noexcept {
    // Two shortcuts rest on kMaxShort being the smallest bound: the early return below, and
    // fitsWire passing over nested messages no longer than it.
    static_assert(InboundLimits::kMaxShort <= InboundLimits::kMaxLine &&
                  InboundLimits::kMaxShort <= InboundLimits::kMaxBody &&
                  InboundLimits::kMaxShort <= InboundLimits::kMaxSecret);
    // A decoded string is never longer than the encoding it came from, so a small encoding needs
    // no look. This holds only if `encoding` really is what the message was decoded from.
    if (!message || encoding.size() <= InboundLimits::kMaxShort)
        return message;
    try {
        const Plan& plan = Plans::instance().of(message->GetDescriptor());
        if (plan.empty())
            return message;
        const auto* p = reinterpret_cast<const unsigned char*>(encoding.data());
        // fitsPlan has the last word because fitsWire also says false to what it cannot follow. It
        // runs only then, so a message that fits usually costs one pass over its bytes.
        if (fitsWire(p, p + encoding.size(), plan) || fitsPlan(*message, plan))
            return message;
        // The hostile case: a copy of its own, off any arena, that nothing else shares yet.
        std::shared_ptr<Message> copy(message->New());
        copy->CopyFrom(*message);
        message.reset();
        const Outcome out = bound(*copy);
        const std::string type = copy->GetDescriptor()->name();
        // A message with both cuts and drops is logged as dropped.
        if (out.refused || out.dropped > 0)
            droppedLog().note(
                [&] { return fmt::format("{}: {}{}", type, out.first, out.refused ? "; mensaje descartado" : ""); });
        else
            cutLog().note([&] { return fmt::format("{}: {}", type, out.first); });
        if (out.refused)
            return nullptr;
        return copy;
    } catch (const std::exception& e) {
        // Logging may throw too, and an exception leaving a noexcept function would end the
        // program.
        try {
            BLOG_ERROR(log(), "Error al acotar los textos de un mensaje: {}", e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            BLOG_ERROR(log(), "Error al acotar los textos de un mensaje");
        } catch (...) {
        }
    }
    // A failure gives null, not the unbounded message, so the caller loses the message instead of
    // passing it on.
    return nullptr;
}

void InboundStrings::flushLogs() noexcept {
    cutLog().flush();
    droppedLog().flush();
}
