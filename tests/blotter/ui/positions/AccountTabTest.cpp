// The account filter the custody, simultaneous operations and loans tabs share: typing turns
// upper case with the caret where each tab wants it, and a pick fills the field upper-cased.
#include "blotter/controller/account/AccountTab.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

using Caret = AccountSuggestions::Caret;

TEST(AccountTabFilter, TypedTextTurnsUpperCaseWithTheCaretAsAsked) {
    struct Case {
        Caret caret;
        const char* before;  // the field's text, the caret after `at` characters
        int at;
        const char* typed;
        const char* shown;
        int caretAfter;
    };
    const Case cases[] = {
        {Caret::Kept, "AB", 1, "x", "AXB", 2},   // typed in the middle: the caret stays there
        {Caret::AtEnd, "AB", 1, "x", "AXB", 3},  // ... or goes to the end
        {Caret::Kept, "", 0, "cta", "CTA", 3},
        {Caret::AtEnd, "AB", 1, "7", "A7B", 2},  // nothing to upper-case: the caret is the user's
        {Caret::AtEnd, "", 0, "ß", "SS", 2},     // the end of the longer upper-case form
    };
    const auto log = LogConfig::get("test.AccountTab");
    for (const auto& c : cases) {
        QLineEdit field;
        auto* suggestions = AccountTab::wireFilter(&field, log, c.caret);
        ASSERT_NE(suggestions, nullptr);
        field.setText(QString::fromUtf8(c.before));
        field.setCursorPosition(c.at);
        QTest::keyClicks(&field, QString::fromUtf8(c.typed));
        const auto what = std::string(c.before) + " + " + c.typed;
        EXPECT_EQ(field.text(), QString::fromUtf8(c.shown)) << what;
        EXPECT_EQ(field.cursorPosition(), c.caretAfter) << what;
    }
}

TEST(AccountTabFilter, APickedAccountFillsTheFieldUpperCased) {
    QLineEdit field;
    auto* suggestions = AccountTab::wireFilter(&field, LogConfig::get("test.AccountTab"), Caret::Kept);
    field.setText(QStringLiteral("ct"));
    emit suggestions->picked(QStringLiteral("cta201"));
    EXPECT_EQ(field.text(), QStringLiteral("CTA201"));
    EXPECT_FALSE(suggestions->isShowing());
}

}  // namespace
