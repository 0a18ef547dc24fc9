#pragma once

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <string>

namespace google::protobuf {
class Message;
}
namespace messages {
class Notification;
class User;
class UserList;
}  // namespace messages
class SessionSettings;

// The logged-in user's change of their own password. The update is sent at once, but the link
// keeps logging in with the old password until the server accepts the change (its answer to a
// user update): then the upgrade header of every later reconnection and the remembered
// credentials, when the user keeps them, follow the new password. A refusal (the user
// directory's warning notification) ends the change; a change the server has not answered within
// answerTimeout() is reported as such, and still applied should the acceptance come later.
// Thread-safe.
class PasswordChange {
public:
    // Runs on the thread that handles the server's answer, after the change is applied.
    using Accepted = std::function<void()>;
    enum class Failure { Refused, TimedOut };
    // Refused: on the thread of the server's answer, with its reason. TimedOut: on the
    // application's main thread.
    using Failed = std::function<void(Failure, const QString& reason)>;
    static constexpr std::chrono::milliseconds kAnswerTimeout{20'000};
    // Hands the update to the link: true when it took it.
    using Sender = std::function<bool(const google::protobuf::Message&)>;

    // Sends update (the user's record carrying the encrypted new password) through sender and
    // waits for the answer; false, with nothing waiting, when it did not leave. Throws what
    // sending throws.
    // accepted (may be empty) runs once the server accepts this change; a later change
    // replaces it.
    static bool send(const Sender& sender, const messages::User& update, const QString& username,
                     const QString& password, Accepted accepted = {}, Failed failed = {});
    // The server's answer to a user edit (client actor). The answer to an update while a change
    // waits applies it.
    static void onAnswer(const messages::UserList& answer);
    // A server notification (client actor): the user directory's refusal ends a waiting change.
    static void onNotification(const messages::Notification& notification);
    // How long a change waits for its answer before it is reported unanswered (tests shorten it).
    static void setAnswerTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds answerTimeout();
    // The session whose link and remembered login an accepted change updates; handed once at start.
    static void setSession(SessionSettings& session);
    // Tests: forgets a change that waits.
    static void resetForTests();
};
