// The reading checks the window tests rely on name the fault each is for, and only that: a
// check that never fires would let every window pass.
#include "Readability.h"
#include "blotter/controller/shell/Resources.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <algorithm>
#include <memory>

namespace {

bool names(const std::vector<readability::Shortfall>& found, const char* widget) {
    return std::any_of(found.begin(), found.end(),
                       [&](const readability::Shortfall& f) { return f.widget == QString::fromLatin1(widget); });
}

// A window with a plain button, a button a label lies over, a button too narrow for its text,
// a button on a tab (a screen reader's tree of a tab bar holds its tabs, not its buttons) and an
// icon-only button without a name.
struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton* plain = new QPushButton(QStringLiteral("Enviar"));
    QPushButton* covered = new QPushButton(QStringLiteral("Cancelar"));
    QPushButton* narrow = new QPushButton(QStringLiteral("Pre-Digitadas"));
    QTabWidget* tabs = new QTabWidget;
    QPushButton* onTab = new QPushButton(QStringLiteral("Abrir"));
    QPushButton* iconOnly = new QPushButton;

    Window() {
        plain->setObjectName(QStringLiteral("plain"));
        covered->setObjectName(QStringLiteral("covered"));
        narrow->setObjectName(QStringLiteral("narrow"));
        onTab->setObjectName(QStringLiteral("onTab"));
        iconOnly->setObjectName(QStringLiteral("iconOnly"));
        iconOnly->setIcon(iconOnly->style()->standardIcon(QStyle::SP_DialogOkButton));
        narrow->setFixedWidth(narrow->fontMetrics().horizontalAdvance(narrow->text()) / 2);
        auto* row = new QHBoxLayout(window.get());
        for (QWidget* w : std::initializer_list<QWidget*>{plain, covered, narrow, iconOnly, tabs})
            row->addWidget(w);
        tabs->addTab(new QWidget, QStringLiteral("Libros"));
        tabs->tabBar()->setTabButton(0, QTabBar::RightSide, onTab);
        window->resize(800, 200);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Drawn over the button's centre, as stale cells lay over "Cancelar".
        auto* cover = new QLabel(QStringLiteral("celda"), window.get());
        cover->setObjectName(QStringLiteral("cover"));
        cover->setAutoFillBackground(true);
        cover->setGeometry(covered->geometry());
        cover->show();
        cover->raise();
        QCoreApplication::processEvents();
    }
};

TEST(ReadingChecks, EachNamesTheButtonItIsForAndLeavesAWholeReachableNamedOneAlone) {
    Window w;
    const auto unreached = readability::reachShortfalls(w.window.get());
    const auto cut = readability::fitShortfalls(w.window.get());
    const auto unnamed = readability::accessibilityShortfalls(w.window.get());
    EXPECT_TRUE(names(unreached, "covered"));
    EXPECT_TRUE(names(cut, "narrow"));
    EXPECT_TRUE(names(unnamed, "onTab"));
    for (const auto* found : {&unreached, &cut, &unnamed})
        EXPECT_FALSE(names(*found, "plain")) << readability::describe("plain", *found);
    EXPECT_FALSE(names(unreached, "narrow"));
    EXPECT_FALSE(names(cut, "covered"));
    EXPECT_FALSE(names(unnamed, "covered"));
    EXPECT_TRUE(names(unnamed, "iconOnly"));
    // Named, as the footer names its icon-only buttons: found.
    w.iconOnly->setAccessibleName(QStringLiteral("Sonido"));
    EXPECT_FALSE(names(readability::accessibilityShortfalls(w.window.get()), "iconOnly"));
}

// A field that melts into its pane, a combo box whose arrow does, and English words on a
// Spanish screen are each named; a bordered field, a plain arrow and Spanish texts are not.
TEST(ReadingChecks, NameFieldsThatMeltIntoTheirPaneFaintArrowsAndEnglishWords) {
    initBlotterResources();
    QWidget window;
    window.setStyleSheet(QStringLiteral(
        "QWidget { background: #f4f4f4; color: #1b1d25; }"
        "QLineEdit { border: 1px solid #d9d9d9; background: #f0f0f0; }"
        "QLineEdit#bordered { border: 1px solid #6b6e75; background: #ffffff; }"
        "QComboBox { border: 1px solid #6b6e75; background: #ffffff; }"
        "QComboBox::drop-down { border: none; width: 18px; }"
        "QComboBox#faint::down-arrow { image: none; width: 0; }"
        "QComboBox#plainArrow::down-arrow { image: url(:/blotter/img/combo-arrow.png); width: 10px; height: 6px; }"));
    auto* row = new QHBoxLayout(&window);
    auto* melted = new QLineEdit;
    melted->setObjectName(QStringLiteral("melted"));
    melted->setAccessibleName(QStringLiteral("Buscar Instrumento"));
    auto* bordered = new QLineEdit;
    bordered->setObjectName(QStringLiteral("bordered"));
    auto* faint = new QComboBox;
    faint->setObjectName(QStringLiteral("faint"));
    faint->addItem(QStringLiteral("Grupo"));
    auto* plainArrow = new QComboBox;
    plainArrow->setObjectName(QStringLiteral("plainArrow"));
    plainArrow->addItem(QStringLiteral("Grupo"));
    auto* english = new QLabel(QStringLiteral("Symbol exists"));
    english->setObjectName(QStringLiteral("english"));
    auto* spanish = new QLabel(QStringLiteral("El instrumento ya existe"));
    spanish->setObjectName(QStringLiteral("spanish"));
    for (QWidget* w : std::initializer_list<QWidget*>{melted, bordered, faint, plainArrow, english, spanish})
        row->addWidget(w);
    window.resize(900, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto faults = readability::contrastShortfalls(&window, window.grab().toImage());
    const auto words = readability::englishShortfalls(&window);
    EXPECT_TRUE(names(faults, "melted")) << readability::describe("melted", faults);
    EXPECT_TRUE(names(faults, "faint")) << readability::describe("faint", faults);
    EXPECT_TRUE(names(words, "english"));
    EXPECT_FALSE(names(faults, "bordered")) << readability::describe("bordered", faults);
    EXPECT_FALSE(names(faults, "plainArrow")) << readability::describe("plainArrow", faults);
    EXPECT_FALSE(names(words, "spanish"));
}

}  // namespace
