/*
 * Checks a UsernameObject's text form, its status log and its equality, with each test building
 * its own objects and reading the log back from a string stream.
 */
#include "blotter/model/UsernameObject.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(UsernameObject, NewObjectText) {
    UsernameObject u;
    EXPECT_FALSE(u.isActive());
    EXPECT_FALSE(u.getUsername());
    // The whole text is compared, so adding, renaming or reordering a field in toString() fails
    // here.
    EXPECT_EQ(u.toString(),
              QStringLiteral("UsernameObject(active=BooleanProperty [value: false], id=null, username=null, "
                             "email=null, fname=null, lname=null, margin=null, phone=null, account=null, "
                             "codeoperator=null)"));
}

TEST(UsernameObject, EveryChangeOfTheFlagWritesOneLine) {
    std::ostringstream out;
    UsernameObject u(&out);
    u.setUsername(QStringLiteral("trader1"));
    u.setActive(true);
    u.setActive(true);  // no change, no line
    // Changes the flag through the property instead of setActive(); the second expected line shows
    // that this path is logged too.
    u.activeProperty().set(false);
    EXPECT_EQ(out.str(), "Status changed for: trader1 from inactive to active\n"
                         "Status changed for: trader1 from active to inactive\n");
    std::ostringstream none;
    UsernameObject anonymous(&none);
    anonymous.setActive(true);
    EXPECT_EQ(none.str(), "Status changed for: null from inactive to active\n");
}

TEST(UsernameObject, EqualOnlyToItself) {
    std::ostringstream out;
    UsernameObject a(&out), b(&out);
    // Both objects get the same values, so equals() can't tell them apart by these fields.
    for (UsernameObject* u : {&a, &b}) {
        u->setUsername(QStringLiteral("x"));
        u->setEmail(QStringLiteral("x@y.invalid"));
    }
    EXPECT_TRUE(a.equals(a));
    EXPECT_FALSE(a.equals(b));
    EXPECT_EQ(a.hashCode(), a.hashCode());
    // indexOf() gives -1 when the text is absent.
    EXPECT_NE(a.toString().indexOf(QStringLiteral("username=x, email=x@y.invalid")), -1);
}
