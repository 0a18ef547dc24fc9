#include "blotter/model/SessionModels.h"

#include "blotter/model/AccountModel.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"

SessionModels SessionModels::current() {
    return {&UserModel::instance(), &OrdersModel::instance(), &AccountModel::instance()};
}

void SessionModels::beginSessionOf(const std::string& username) const {
    // The reports of the session are admitted against its own user's record only.
    if (user->beginSessionOf(username)) {
        orders->forgetUser();
        account->forgetUser();
    }
}

void SessionModels::endSession() const {
    // Whatever record the ended session left, the next session's reports wait for their own.
    user->endSession();
}
