/*
 * Drives one frame from its defaults through title and content changes, so each block starts from
 * the state the last one left.
 */
#include "blotter/controller/widgets/TitledBorder.h"

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

TEST(TitledBorder, TitleAndContent) {
    TitledBorder frame;
    EXPECT_EQ(frame.getTitle(), QStringLiteral("default title"));
    EXPECT_EQ(frame.getContent(), nullptr);
    EXPECT_TRUE(frame.contentPane()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_EQ(frame.property("class").toString(), QStringLiteral("bordered-titled-border"));
    EXPECT_EQ(frame.titleLabel()->property("class").toString(), QStringLiteral("bordered-titled-title"));

    frame.setTitle(QStringLiteral("Saldos"));
    // The setter pads the title with a space on each side, while the default title carries no
    // padding.
    EXPECT_EQ(frame.getTitle(), QStringLiteral(" Saldos "));
    frame.setTitle(QString());
    EXPECT_EQ(frame.getTitle(), QStringLiteral("  "));

    // The labels start without a parent; setContent puts them under the content pane, which then
    // deletes them with the frame.
    auto* first = new QLabel(QStringLiteral("a"));
    auto* second = new QLabel(QStringLiteral("b"));
    second->setProperty("class", QStringLiteral("own"));
    frame.setContent(first);
    frame.setContent(second);
    EXPECT_EQ(frame.getContent(), second);
    const auto children = frame.contentPane()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(children, (QList<QWidget*>{first, second}));  // the later one drawn over the earlier
    EXPECT_EQ(first->property("class").toString(), QStringLiteral("bordered-titled-content"));
    // The content class is appended after the widget's own, separated by a space.
    EXPECT_EQ(second->property("class").toString(), QStringLiteral("own bordered-titled-content"));
}
