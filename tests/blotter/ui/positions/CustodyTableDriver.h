#pragma once
// Drives the custody table as a user does: double-click a cell, retype an editor.

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

namespace custodytest {

// Clicks, then double-clicks the cell; the editor that opened, or null.
inline QLineEdit* editCell(QTableView* table, int row, int column) {
    const auto index = table->model()->index(row, column);
    table->scrollTo(index);
    const QPoint at = table->visualRect(index).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    // The double click opens the editor at once, or never.
    QCoreApplication::processEvents();
    // An editor closed before may still wait for its deletion, hidden: the open one is the visible one.
    const auto editors = table->findChildren<QLineEdit*>(QStringLiteral("custodyEditor"));
    for (auto* editor : editors)
        if (editor->isVisible())
            return editor;
    return nullptr;
}

// Selects everything, types the text over it and presses Enter.
inline void retype(QLineEdit* editor, const QString& text) {
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

}  // namespace custodytest
