#pragma once

#include <QtCore/QString>

#include <functional>
#include <string>

namespace google::protobuf {
class Message;
}
namespace messages {
class User;
class UserList;
}  // namespace messages

// The logged-in user's change of their own password. The update is sent at once, but the link
// keeps logging in with the old password until the server accepts the change (its answer to a
// user update): then the upgrade header of every later reconnection and the remembered
// credentials, when the user keeps them, follow the new password. Thread-safe.
class PasswordChange {
public:
    // Runs on the thread that handles the server's answer, after the change is applied.
    using Accepted = std::function<void()>;
    // Hands the update to the link: true when it took it.
    using Sender = std::function<bool(const google::protobuf::Message&)>;

    // Sends update (the user's record carrying the encrypted new password) through sender and
    // waits for the answer; false, with nothing waiting, when it did not leave. Throws what
    // sending throws.
    // accepted (may be empty) runs once the server accepts this change; a later change
    // replaces it.
    static bool send(const Sender& sender, const messages::User& update, const QString& username,
                     const QString& password, Accepted accepted = {});
    // The server's answer to a user edit (client actor). The answer to an update while a change
    // waits applies it.
    static void onAnswer(const messages::UserList& answer);
    // Tests: forgets a change that waits.
    static void resetForTests();
};
