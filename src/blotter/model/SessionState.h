#pragma once

#include "blotter/model/AccountModel.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/SessionModels.h"
#include "blotter/model/UserModel.h"

// A session's own models, apart from the terminal's current session (made on the UI thread).
class SessionState {
public:
    SessionState() = default;
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    SessionModels models() { return {&user_, &orders_, &account_}; }
    UserModel& user() { return user_; }
    OrdersModel& orders() { return orders_; }
    AccountModel& account() { return account_; }

private:
    UserModel user_;
    OrdersModel orders_{user_};
    AccountModel account_;
};
