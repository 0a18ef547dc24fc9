#pragma once

#include <string>

class AccountModel;
class OrdersModel;
class UserModel;

// What one session received, each part handed to what reads it: its user record, its orders
// (admitted against that very record) and its account data. The terminal shows one session at
// a time, current(); a client actor pool files what its link reads into the models it was made
// with.
struct SessionModels {
    UserModel* user = nullptr;
    OrdersModel* orders = nullptr;
    AccountModel* account = nullptr;

    // The terminal's current session's models.
    static SessionModels current();

    // UI thread: a session of this user opens. Its reports wait for its own record; what an
    // earlier session of another user left (orders, baskets, account data) is forgotten.
    void beginSessionOf(const std::string& username) const;
    // UI thread: the session's link was stopped; the record it left is no later session's own.
    void endSession() const;
};
