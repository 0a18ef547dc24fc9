// The user administration table and its filter: what the rows show, that an edit changes a
// row only once it was sent, and which fields the filter searches.
#include "blotter/model/admin/UserFilterProxy.h"
#include "blotter/model/admin/UserTableModel.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fills the secret fields and both account lists too, so the tests can tell a value the model
// leaves out from one that was never there. The account texts derive from the id: "id-1" gives
// "M-id-1" and "ACC-id-1".
messages::User user(const std::string& id, const std::string& username, const std::string& email,
                    const std::string& phone, bool active) {
    messages::User u;
    u.set_id(id);
    u.set_username(username);
    u.set_email(email);
    u.set_fname("Nombre " + username);
    u.set_lname("Apellido");
    u.set_phone(phone);
    u.add_marginaccount("M-" + id);
    u.add_account("ACC-" + id);
    u.set_active(active);
    u.set_statususer(messages::SNAPSHOT_USER);
    u.set_token("tok");
    u.set_password("clave-de-" + username);
    return u;
}

// The order is sorted neither by id nor by username, so a test can tell the server's order from a
// sorted one. Only ana is disabled, and only her e-mail is in upper case.
std::vector<messages::User> threeUsers() {
    return {user("id-3", "zoe", "zoe@corredora.cl", "+56 9 1111", true),
            user("id-1", "ana", "ANA@CORREDORA.CL", "+56 9 2222", false),
            user("id-2", "luis", "luis@corredora.cl", "+56 9 3333", true)};
}

// Reads through the model interface, so the same helper serves the table and the filter placed
// over it.
QStringList usernames(const QAbstractItemModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, UserTableModel::Username).data().toString();
    return out;
}

TEST(UserTable, RowsShowTheServersUsersWithoutSecretsAndAnEditLandsOnlyWhenSent) {
    UserTableModel model;
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers,
              (QStringList{"id", "Username", "Email", "First Name", "Last Name", "Margin", "Phone", "Enable Users"}));
    model.setUsers(threeUsers());
    ASSERT_EQ(usernames(model), (QStringList{"zoe", "ana", "luis"})) << "the order the server sent";
    // The fixture set a password and a token, so empty values here show that the model does not
    // hand them on.
    EXPECT_TRUE(model.user(0).password().empty());
    EXPECT_TRUE(model.user(0).token().empty());
    EXPECT_EQ(model.index(1, UserTableModel::EnableUsers).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // The checked row is needed beside the unchecked one: a missing value also reads as 0, which
    // is Qt::Unchecked.
    EXPECT_EQ(model.index(0, UserTableModel::EnableUsers).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Empty although this user carries the margin account "M-id-3".
    EXPECT_EQ(model.index(0, UserTableModel::Margin).data().toString(), QString());
    EXPECT_EQ(model.index(0, UserTableModel::FirstName).data().toString(), QStringLiteral("Nombre zoe"));
    EXPECT_TRUE(model.flags(model.index(0, UserTableModel::Email)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, UserTableModel::Username)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, UserTableModel::EnableUsers)) & Qt::ItemIsUserCheckable);

    std::vector<messages::User> sent;
    bool linkUp = false;
    // The callback's answer decides whether the edit reaches the row. Refused attempts are
    // recorded as well, so they count in the size of the list.
    model.setCommit([&](const messages::User& copy, UserTableModel::Column) {
        sent.push_back(copy);
        return linkUp;
    });
    // Attached after the users were loaded, so it counts only what the edits signal.
    modeltest::ModelSignals changes(&model);
    const QModelIndex email = model.index(0, UserTableModel::Email);
    EXPECT_FALSE(model.setData(email, QStringLiteral("z@x.cl"), Qt::EditRole));
    EXPECT_EQ(email.data().toString(), QStringLiteral("zoe@corredora.cl")) << "not sent: unchanged";
    linkUp = true;
    EXPECT_TRUE(model.setData(email, QStringLiteral("z@x.cl"), Qt::EditRole));
    EXPECT_EQ(email.data().toString(), QStringLiteral("z@x.cl"));
    EXPECT_TRUE(model.setData(model.index(1, UserTableModel::EnableUsers), Qt::Checked, Qt::CheckStateRole));
    // Three edits were tried, but the refused one changed no row and so signalled nothing.
    EXPECT_EQ(changes.dataChanged, 2);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].email(), "z@x.cl");
    // The update status travels on the copy that is sent.
    EXPECT_EQ(sent[1].statususer(), messages::UPDATE_USER);
    EXPECT_TRUE(sent[2].active());
    EXPECT_EQ(model.user(0).statususer(), messages::SNAPSHOT_USER) << "the row keeps its own status";
    EXPECT_FALSE(model.setData(model.index(0, UserTableModel::Username), QStringLiteral("x"), Qt::EditRole));
    EXPECT_EQ(sent.size(), 3u) << "a column that is not edited sends nothing";
}

TEST(UserFilter, SearchesSixFieldsCaseSensitivelyAndSortsWithTheServersOrderBreakingTies) {
    UserTableModel model;
    model.setUsers(threeUsers());
    UserFilterProxy filter;
    filter.setSourceModel(&model);
    filter.sort(UserTableModel::Username, Qt::AscendingOrder);
    EXPECT_EQ(usernames(filter), (QStringList{"ana", "luis", "zoe"}));
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"corredora", {"luis", "zoe"}},  // case-sensitive: ANA's upper-case e-mail does not match
        {"id-2", {"luis"}},              // id
        {"2222", {"ana"}},               // phone
        {"Nombre l", {"luis"}},          // first name
        {"Apellido", {"ana", "luis", "zoe"}},
        {"ACC-id-1", {}},  // accounts are not searched
        {"M-id-1", {}},    // nor margin accounts
        {"", {"ana", "luis", "zoe"}},
    };
    // One filter serves all cases, each text replacing the last, and the username sort stays on,
    // so the expected names are alphabetical. The closing empty text brings every row back for the
    // sort below.
    for (const auto& c : cases) {
        filter.setFilterText(QString::fromLatin1(c.text));
        EXPECT_EQ(usernames(filter), c.expected) << c.text;
    }
    // The enable box sorts unchecked first; equal boxes keep the server's order.
    filter.sort(UserTableModel::EnableUsers, Qt::AscendingOrder);
    // ana is the only unchecked user. zoe and luis tie, and source rows 0 and 2 put zoe first,
    // where the earlier username order would have put luis.
    EXPECT_EQ(usernames(filter), (QStringList{"ana", "zoe", "luis"}));
}

}  // namespace
