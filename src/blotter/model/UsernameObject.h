#pragma once

#include "blotter/model/BooleanProperty.h"

#include <QtCore/QString>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>

// One user account row with an observable active flag. Every change of the flag writes
// "Status changed for: <username> from <old> to <new>" to the standard output.
class UsernameObject {
public:
    using Text = std::optional<QString>;

    // out: where status lines go (standard output unless a test gives another stream).
    explicit UsernameObject(std::ostream* out = nullptr);
    UsernameObject(const UsernameObject&) = delete;
    UsernameObject& operator=(const UsernameObject&) = delete;

    BooleanProperty& activeProperty() { return *active_; }
    BooleanProperty& getActive() { return *active_; }
    bool isActive() const { return active_->get(); }
    void setActive(bool value) { active_->set(value); }

    const Text& getId() const { return id_; }
    const Text& getUsername() const { return username_; }
    const Text& getEmail() const { return email_; }
    const Text& getFname() const { return fname_; }
    const Text& getLname() const { return lname_; }
    const Text& getMargin() const { return margin_; }
    const Text& getPhone() const { return phone_; }
    const Text& getAccount() const { return account_; }
    const Text& getCodeoperator() const { return codeoperator_; }
    void setId(Text v) { id_ = std::move(v); }
    void setUsername(Text v) { username_ = std::move(v); }
    void setEmail(Text v) { email_ = std::move(v); }
    void setFname(Text v) { fname_ = std::move(v); }
    void setLname(Text v) { lname_ = std::move(v); }
    void setMargin(Text v) { margin_ = std::move(v); }
    void setPhone(Text v) { phone_ = std::move(v); }
    void setAccount(Text v) { account_ = std::move(v); }
    void setCodeoperator(Text v) { codeoperator_ = std::move(v); }

    // Equal only to itself in practice: the active property must be the very same object.
    bool equals(const UsernameObject& other) const;
    bool canEqual(const UsernameObject&) const { return true; }
    std::int32_t hashCode() const;
    QString toString() const;

private:
    std::unique_ptr<BooleanProperty> active_;
    Text id_, username_, email_, fname_, lname_, margin_, phone_, account_, codeoperator_;
};
