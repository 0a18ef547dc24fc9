/*
 * Gives a user row its change log, equality, hash and printed form. The constructor wires the
 * active flag to an output stream, so a later change of that flag writes a line naming the user.
 * Equality and hash both take in the flag object's identity along with the nine optional texts,
 * and must keep covering the same members.
 */
#include "blotter/model/UsernameObject.h"

#include <iostream>

namespace {

// Works on UTF-16 code units in unsigned arithmetic, so overflow wraps instead of being undefined:
// "ab" gives 31 * 97 + 98 = 3105, and an empty text gives 0.
std::int32_t javaHash(const QString& s) {
    std::uint32_t h = 0;
    for (QChar c : s)
        h = 31 * h + c.unicode();
    return static_cast<std::int32_t>(h);
}

QString text(const UsernameObject::Text& t) { return t ? *t : QStringLiteral("null"); }

}  // namespace

UsernameObject::UsernameObject(std::ostream* out) : active_(std::make_unique<BooleanProperty>(false)) {
    std::ostream* sink = out ? out : &std::cout;
    // The handler keeps the raw stream pointer, so a stream passed in must outlive this object.
    // The username is read when the flag changes, not when connected.
    QObject::connect(
        active_.get(), &BooleanProperty::changed, active_.get(), [this, sink](bool oldValue, bool newValue) {
            *sink << "Status changed for: " << text(username_).toStdString() << " from "
                  << (oldValue ? "active" : "inactive") << " to " << (newValue ? "active" : "inactive") << std::endl;
        });
}

bool UsernameObject::equals(const UsernameObject& other) const {
    if (&other == this)
        return true;
    if (!other.canEqual(*this))
        return false;
    return active_.get() == other.active_.get() && id_ == other.id_ && username_ == other.username_ &&
           email_ == other.email_ && fname_ == other.fname_ && lname_ == other.lname_ && margin_ == other.margin_ &&
           phone_ == other.phone_ && account_ == other.account_ && codeoperator_ == other.codeoperator_;
}

std::int32_t UsernameObject::hashCode() const {
    const std::int32_t prime = 59;
    std::uint32_t result = 1;
    // Taken from the flag object's address, not its value: toggling the flag leaves the hash
    // alone, while setting a text can change it.
    auto identity = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(active_.get()) >> 4);
    result = result * prime + identity;
    // An unset text counts as 43 and an empty one as 0, so the two contribute differently.
    for (const Text* t : {&id_, &username_, &email_, &fname_, &lname_, &margin_, &phone_, &account_, &codeoperator_})
        result = result * prime + (*t ? static_cast<std::uint32_t>(javaHash(**t)) : 43u);
    return static_cast<std::int32_t>(result);
}

QString UsernameObject::toString() const {
    return QStringLiteral("UsernameObject(active=") + active_->toString() + ", id=" + text(id_) +
           ", username=" + text(username_) + ", email=" + text(email_) + ", fname=" + text(fname_) +
           ", lname=" + text(lname_) + ", margin=" + text(margin_) + ", phone=" + text(phone_) +
           ", account=" + text(account_) + ", codeoperator=" + text(codeoperator_) + ")";
}
