// The local trading server takes a session's change of its own password: the next login needs
// the new one; a change for another user is refused.
#include "ServerSession.h"

#include "blotter.pb.h"
#include "module/protocolbuff/crypt/AESEncryption.h"
#include "notification.pb.h"

#include <gtest/gtest.h>

namespace {

messages::User change(const std::string& user, const std::string& password, const std::string& current) {
    // The token field carries the current password, and UPDATE_USER marks the message as a change.
    // The texts are encrypted with the key the server gets as its cipherKey.
    messages::User u;
    u.set_token(AESEncryption::encrypt(current, kSessionKey).value());
    u.set_statususer(messages::UPDATE_USER);
    u.set_username(AESEncryption::encrypt(user, kSessionKey).value());
    u.set_password(AESEncryption::encrypt(password, kSessionKey).value());
    return u;
}

TEST(TradingServerPasswords, OwnChangeIsTakenAndAnotherUsersIsRefused) {
    ServerOptions o;
    o.port = 0;
    o.users = {{"ana", "vieja"}, {"beto", "suya"}};
    o.cipherKey = kSessionKey;
    TradingServer server(o);
    server.start();
    {
        ServerSession ana(server, "ana", "vieja");
        // The current password given for beto is the right one, so the refusal can only come from
        // who is logged in. It is answered with a Notification, an accepted change with a
        // UserList.
        ana.send(change("beto", "robada-clave", "suya"));
        ASSERT_TRUE(ana.waitFor<messages::Notification>(1));
        ana.send(change("ana", "nueva-clave", "vieja"));
        ASSERT_TRUE(ana.waitFor<messages::UserList>(1));
        EXPECT_EQ(ana.of<messages::UserList>()[0].statususer(), messages::UPDATE_USER);
    }
    EXPECT_NO_THROW(ServerSession(server, "ana", "nueva-clave"));
    EXPECT_THROW(ServerSession(server, "ana", "vieja"), WsClient::ConnectError);
    // The old password still opens beto's session, so the refused change left nothing behind.
    EXPECT_NO_THROW(ServerSession(server, "beto", "suya"));
}

}  // namespace
