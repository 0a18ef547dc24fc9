// The footer's day/night switch, clicked back and forth, leaves every widget of the main window,
// its baskets window and the desktop exactly as a terminal started in that style shows it:
// fonts, palettes, the cells' own fonts and colours, and the column widths that follow from them.
#include "MainWindowLoginFixture.h"

#include "support/FormChild.h"
#include "support/UiSettle.h"
#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/model/OrdersModel.h"
#include "bktstrategy.pb.h"
#include "support/MouseReach.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QPointer>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTabBar>

#include <map>
#include <sstream>
#include <string>

namespace {

// Property "path/of/widget :: what" -> value.
using Look = std::map<std::string, std::string>;

std::string fontText(const QFont& f) {
    std::ostringstream out;
    out << f.families().join(QLatin1Char(',')).toStdString() << ' ' << f.pixelSize() << "px/" << f.pointSizeF()
        << "pt w" << f.weight() << (f.italic() ? " italic" : "");
    return out.str();
}

std::string variantText(const QVariant& v) {
    if (!v.isValid())
        return "-";
    if (v.metaType().id() == QMetaType::QFont)
        return fontText(v.value<QFont>());
    if (v.metaType().id() == QMetaType::QBrush)
        return v.value<QBrush>().color().name(QColor::HexArgb).toStdString();
    if (v.metaType().id() == QMetaType::QColor)
        return v.value<QColor>().name(QColor::HexArgb).toStdString();
    return v.toString().toStdString();
}

// A widget's place under the root: object names, or the class and its rank among unnamed
// siblings of that class.
std::string segment(const QObject* child) {
    const QObject* parent = child->parent();
    const QString name = child->objectName();
    const QString base = name.isEmpty() ? QString::fromLatin1(child->metaObject()->className()) : name;
    int rank = 0;
    for (const QObject* sibling : parent->children()) {
        if (sibling == child)
            break;
        const QString other = sibling->objectName().isEmpty() ? QString::fromLatin1(sibling->metaObject()->className())
                                                              : sibling->objectName();
        rank += sibling->isWidgetType() && other == base;
    }
    return (rank == 0 ? base : base + QStringLiteral("[%1]").arg(rank)).toStdString();
}

void recordModel(const std::string& path, const QAbstractItemModel* model, Look& look) {
    constexpr int kRows = 8;
    const struct {
        int role;
        const char* name;
    } roles[] = {{Qt::FontRole, "font"}, {Qt::ForegroundRole, "fg"}, {Qt::BackgroundRole, "bg"}};
    for (const auto& r : roles)
        for (int c = 0; c < model->columnCount(); ++c) {
            look[path + " :: header" + std::to_string(c) + " " + r.name] =
                variantText(model->headerData(c, Qt::Horizontal, r.role));
            for (int row = 0; row < std::min(kRows, model->rowCount()); ++row)
                look[path + " :: cell" + std::to_string(row) + "," + std::to_string(c) + " " + r.name] =
                    variantText(model->data(model->index(row, c), r.role));
        }
}

void record(QWidget* w, const std::string& path, Look& look) {
    // As the user sees it once shown: a widget never shown yet takes its sheet when it is.
    w->ensurePolished();
    // A scroll bar's container draws no text, and its font is the one its view had when Qt first
    // laid the view out, which depends on when the view was first shown, not on the style.
    const QString name = w->objectName();
    if (name != QLatin1String("qt_scrollarea_hcontainer") && name != QLatin1String("qt_scrollarea_vcontainer"))
        look[path + " :: font"] = fontText(w->font());
    const struct {
        QPalette::ColorRole role;
        const char* name;
    } roles[] = {{QPalette::Window, "Window"},
                 {QPalette::WindowText, "WindowText"},
                 {QPalette::Base, "Base"},
                 {QPalette::AlternateBase, "AlternateBase"},
                 {QPalette::Text, "Text"},
                 {QPalette::Button, "Button"},
                 {QPalette::ButtonText, "ButtonText"},
                 {QPalette::Highlight, "Highlight"},
                 {QPalette::HighlightedText, "HighlightedText"}};
    for (const auto& r : roles)
        for (const auto group : {QPalette::Active, QPalette::Disabled})
            look[path + " :: palette " + (group == QPalette::Active ? "" : "disabled ") + r.name] =
                w->palette().color(group, r.role).name(QColor::HexArgb).toStdString();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(w); view && view->model())
        recordModel(path, view->model(), look);
    if (const auto* header = qobject_cast<const QHeaderView*>(w); header && header->orientation() == Qt::Horizontal)
        for (int i = 0; i < header->count(); ++i)
            look[path + " :: width" + std::to_string(i)] = std::to_string(header->sectionSize(i));
    for (QObject* child : w->children())
        if (child->isWidgetType())
            record(static_cast<QWidget*>(child), path + "/" + segment(child), look);
}

class StyleSwitch : public MainWindowLogin {
protected:
    void TearDown() override {
        closeDesktop();
        Repository::setDayMode(false);
        MainWindowLogin::TearDown();
    }

    void closeDesktop() {
        if (desktop)
            desktop->close();  // deleted on close
        settle();
    }

    // A terminal started in the given style, logged in, its screens filled and shown.
    PrincipalController* start(bool day) {
        if (stage) {
            closeDesktop();
            stage.reset();
            settle();
            restartTerminal();
        }
        Repository::setDayMode(day);
        PrincipalController* main = logIn(QStringLiteral("ana"), QStringLiteral("Se cre:to"));
        EXPECT_NE(main, nullptr);
        if (!main)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const int i = main->findTabByText(QStringLiteral("Principal"));
                auto* offers = BookViewController::sideOf(main->tableViewBookVController()->offerViewTable());
                return i >= 0 && formChild<QTabWidget>(main, "tpMkData")->currentIndex() == i && offers &&
                       offers->rowCount() > 0;
            },
            10000));
        stage->resize(1600, 1000);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
        // A basket, so that the baskets window has its tables.
        messages::Basket basket;
        basket.set_basketid("B1");
        auto* order = basket.add_orders();
        order->set_id("P1");
        order->set_basketid("B1");
        order->set_ordstatus(messages::PENDING_NEW);
        order->set_side(messages::BUY);
        order->set_symbol("IAM");
        order->set_account("CTA201");
        OrdersModel::instance().applyBasket(basket, 1000000);
        settle();
        // The baskets window, a child of the main window with a sheet of its own.
        auto* baskets = main->findChild<QAbstractButton*>(QStringLiteral("openBaskets"));
        EXPECT_NE(baskets, nullptr);
        if (baskets) {
            EXPECT_TRUE(clickAsUser(baskets));
        }
        // The desktop, a window of its own that follows the switch.
        auto* escritorio = main->findChild<QAbstractButton*>(QStringLiteral("btnEscritorio"));
        EXPECT_NE(escritorio, nullptr);
        if (escritorio) {
            EXPECT_TRUE(clickAsUser(escritorio));
        }
        desktop = MarketDataViewerController::current();
        EXPECT_NE(desktop, nullptr);
        if (desktop) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(desktop));
        }
        showEveryTab();
        return main;
    }

    static void settle() { settleUi(); }

    // The user looks at every tab of the windows once, then comes back to the first ones.
    void showEveryTab() {
        QList<QTabWidget*> panes = stage->findChildren<QTabWidget*>();
        if (desktop)
            panes += desktop->findChildren<QTabWidget*>();
        for (QTabWidget* pane : panes) {
            const int first = pane->currentIndex();
            for (int i = 0; i < pane->count(); ++i)
                if (pane->widget(i)->objectName() != QLatin1String("add") && pane->isTabEnabled(i))
                    pane->setCurrentIndex(i);
            pane->setCurrentIndex(first);
        }
        settle();
    }

    // The user clicks the footer's day/night switch.
    void clickSwitch(PrincipalController* main) {
        auto* modo = main->findChild<QAbstractButton*>(QStringLiteral("modo"));
        ASSERT_NE(modo, nullptr);
        const bool before = Repository::dayMode();
        ASSERT_TRUE(clickAsUser(modo));
        settle();
        ASSERT_NE(Repository::dayMode(), before);
        showEveryTab();
    }

    // The main window with the windows it holds (the baskets), and the desktop.
    Look lookOf(QWidget* main) {
        Look look;
        record(main, segment(main), look);
        if (desktop)
            record(desktop, "desktop", look);
        return look;
    }

    // Every property that differs, by widget path; empty when the two looks are the same.
    static std::string differences(const Look& expected, const Look& got) {
        std::ostringstream out;
        int n = 0;
        for (const auto& [key, value] : expected) {
            const auto it = got.find(key);
            const std::string now = it == got.end() ? "(no such widget)" : it->second;
            if (now != value) {
                out << "  " << key << ": " << value << " -> " << now << '\n';
                ++n;
            }
        }
        for (const auto& [key, value] : got)
            if (!expected.count(key)) {
                out << "  " << key << ": (no such widget) -> " << value << '\n';
                ++n;
            }
        return n == 0 ? std::string() : std::to_string(n) + " differences\n" + out.str();
    }

    // Fails with every difference, one a line.
    static void expectSame(const Look& expected, const Look& got, const char* what) {
        const std::string d = differences(expected, got);
        EXPECT_TRUE(d.empty()) << what << ": " << d;
    }

    QPointer<QWidget> desktop;
};

TEST_F(StyleSwitch, NightDayNightLooksAsAtStartAndDayAsATerminalStartedInDay) {
    PrincipalController* main = start(false);
    ASSERT_NE(main, nullptr);
    const Look nightAtStart = lookOf(main);
    // Bold cells in the day only: a look that ignored the style would pass every comparison.
    const std::string cells =
        "principal/splid/topPane/tapesColumn/tabPaneTradeGeneral/qt_tabwidget_stackedwidget/tabGenerales/"
        "tradeGenerales/marketDataTradeTable :: font";
    ASSERT_TRUE(nightAtStart.count(cells)) << "no " << cells;

    clickSwitch(main);
    const Look dayAfterSwitch = lookOf(main);
    EXPECT_NE(dayAfterSwitch.at(cells), nightAtStart.at(cells));
    clickSwitch(main);
    expectSame(nightAtStart, lookOf(main), "night after night -> day -> night");
    clickSwitch(main);
    expectSame(dayAfterSwitch, lookOf(main), "day after a second switch");

    // A terminal started in the day style looks as the day after the switch, and the way back.
    main = start(true);
    ASSERT_NE(main, nullptr);
    const Look dayAtStart = lookOf(main);
    expectSame(dayAtStart, dayAfterSwitch, "day after a switch, against a day start");
    clickSwitch(main);
    expectSame(nightAtStart, lookOf(main), "night after a day start");
    clickSwitch(main);
    expectSame(dayAtStart, lookOf(main), "day after day -> night -> day");
}

}  // namespace
