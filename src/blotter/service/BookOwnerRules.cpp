/*
 * Decides whose a book level is and hands that decision to BookSideModel as two callbacks, one for
 * books and one for panes. install takes copies of the user record and the settings, and the
 * callbacks work on those copies. A later change to either therefore has no effect on the marks
 * until install runs again. The session has to be handed over before that, since without one every
 * setting reads as empty.
 */
#include "blotter/service/BookOwnerRules.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/base/SessionSlot.h"
#include "blotter/model/market/OrderBookEntry.h"

#include <algorithm>
#include <memory>

namespace {

SessionSlot& session() {
    // Built on first use, so it does not depend on the order in which other static objects are set
    // up.
    static SessionSlot s;
    return s;
}

QString setting(const char* key) {
    const SessionSettings* handed = session().get();
    // A missing session and a missing property look the same to callers: an empty text, meaning
    // unset.
    return handed ? handed->property(QString::fromLatin1(key)).value_or(QString()) : QString();
}

}  // namespace

void BookOwnerRules::setSession(SessionSettings& s) { session().hand(s); }

BookOwnerRules::Settings BookOwnerRules::Settings::fromRepository() {
    Settings s;
    s.houseAccount = setting(kHouseAccountKey);
    s.houseOperatorCode = setting(kHouseOperatorCodeKey);
    s.houseBrokerCode = setting(kHouseBrokerCodeKey);
    // The list is configuration text: blanks around the commas are layout, not part of a login.
    for (const QString& name : setting(kHighlightUsersKey).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // SkipEmptyParts drops only truly empty parts. In "a, ,b" the middle part is a blank,
        // which becomes empty here and is left out by the next test.
        const QString login = name.trimmed();
        if (!login.isEmpty())
            s.highlightUsers << login;
    }
    return s;
}

BookSideModel::Owner BookOwnerRules::classify(const OrderBookEntry& level, const messages::User* user,
                                              const Settings& settings) {
    using Owner = BookSideModel::Owner;
    const QString& account = level.getAccount();
    // Without the empty test, a level with no account would equal an unset house account and be
    // marked as the house's.
    if (user && !account.isEmpty()) {
        if (account == settings.houseAccount)
            return Owner::HouseAccount;
        const std::string text = account.toStdString();
        // Reached only when the house account did not match, so an account that is both counts as
        // the house's.
        if (std::find(user->account().begin(), user->account().end(), text) != user->account().end())
            return Owner::OwnAccount;
    }
    // An unset house operator code marks nothing (levels without an operator are not the house's).
    if (!settings.houseOperatorCode.isEmpty() && level.getOperator() == settings.houseOperatorCode &&
        isHighlighted(user, settings))
        return Owner::HouseOperator;
    return Owner::Plain;
}

bool BookOwnerRules::isHighlighted(const messages::User* user, const Settings& settings) {
    // Returns false for a null user, which lets both classifiers pass their pointer on unchecked.
    return user && settings.highlightUsers.contains(QString::fromStdString(user->username()), Qt::CaseSensitive);
}

BookSideModel::Owner BookOwnerRules::classifyPane(const OrderBookEntry& level, const messages::User* user,
                                                  const Settings& settings) {
    using Owner = BookSideModel::Owner;
    const QString& account = level.getAccount();
    // The house account has no test of its own here: such a level is the user's own if the record
    // lists it, and otherwise goes on to the broker test.
    if (user && !account.isEmpty()) {
        const std::string text = account.toStdString();
        if (std::find(user->account().begin(), user->account().end(), text) != user->account().end())
            return Owner::OwnAccount;
    }
    if (!settings.houseBrokerCode.isEmpty() && level.getOperator() == settings.houseBrokerCode &&
        isHighlighted(user, settings))
        return Owner::HouseOperator;
    return Owner::Plain;
}

void BookOwnerRules::install(const messages::User& user) {
    // The callbacks outlive this call, so they cannot keep the caller's reference. Shared
    // ownership lets both use one copy and keeps it alive as long as either exists.
    auto record = std::make_shared<const messages::User>(user);
    auto settings = std::make_shared<const Settings>(Settings::fromRepository());
    BookSideModel::setOwnerClassifiers(
        [record, settings](const OrderBookEntry& level) { return classify(level, record.get(), *settings); },
        [record, settings](const OrderBookEntry& level) { return classifyPane(level, record.get(), *settings); });
}

void BookOwnerRules::uninstall() { BookSideModel::setOwnerClassifiers(nullptr, nullptr); }
