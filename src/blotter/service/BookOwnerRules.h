#pragma once

#include "blotter/model/market/BookSideModel.h"
#include "blotter.pb.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class OrderBookEntry;
class SessionSettings;

// Whose a book level is, as the logged-in user sees it. The tests run in this order and the
// first that holds wins:
//   1. house account: a user record is present and the level's account is the house account;
//   2. own account: a user record is present and the level's account is one of the user's;
//   3. house operator: a user record is present, the level's operator is the (set) house
//      operator code and the user's login is one of the highlighted users;
//   4. plain.
// A level with an empty account never passes 1 or 2. Every comparison is on the whole text,
// case-sensitive and untrimmed.
// The ten-book window's panes mark fewer owners: own account (as 2), then the house broker (the
// level's operator is the set house broker code and the user is highlighted), then plain.
class BookOwnerRules {
public:
    BookOwnerRules() = delete;

    static constexpr const char* kHouseAccountKey = "houseAccount";
    static constexpr const char* kHouseOperatorCodeKey = "houseOperatorCode";
    // Comma-separated logins for which the house operator's levels are marked.
    static constexpr const char* kHighlightUsersKey = "highlightUsers";
    // The house's broker code as the panes' levels carry it in their operator.
    static constexpr const char* kHouseBrokerCodeKey = "houseBrokerCode";

    struct Settings {
        QString houseAccount;
        QString houseOperatorCode;
        QStringList highlightUsers;
        QString houseBrokerCode;
        // The settings as the handed session holds them now (absent ones are empty).
        static Settings fromRepository();
    };
    // The session whose settings fromRepository reads; handed once at start.
    static void setSession(SessionSettings& session);

    // user: null before the first user record.
    static BookSideModel::Owner classify(const OrderBookEntry& level, const messages::User* user,
                                         const Settings& settings);
    // The panes' rules: OwnAccount, HouseOperator (the house broker) or Plain.
    static BookSideModel::Owner classifyPane(const OrderBookEntry& level, const messages::User* user,
                                             const Settings& settings);
    // Whether the user's login is one of the highlighted users (none without a record).
    static bool isHighlighted(const messages::User* user, const Settings& settings);

    // Installs the rules for this user record and the current settings; every book side then
    // re-reads its owners. The client actor calls it on the UI thread for each user record.
    static void install(const messages::User& user);
    // Back to plain levels (no user record).
    static void uninstall();
};
