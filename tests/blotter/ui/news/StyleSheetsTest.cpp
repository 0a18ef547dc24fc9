// The night and day sheets: they parse, and the classes and ids the screens set resolve to the
// colours of each style.
#include "blotter/controller/shell/Resources.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/Theme.h"
#include "../Readability.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Qt reports a sheet it cannot parse as a warning; collect them while a sheet is applied.
std::mutex warningsMutex;
// Null while nobody is collecting. Otherwise it points to a list local to the running test, so it
// must be cleared before that list goes away.
std::vector<QString>* warnings = nullptr;

// Installed as Qt's message handler, which may be called from any thread, hence the lock. Debug
// and info messages are dropped; warnings and worse are stored. Nothing is passed on to the
// earlier handler, so while this one is installed messages do not reach the log.
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(warningsMutex);
    if (warnings && type != QtDebugMsg && type != QtInfoMsg)
        warnings->push_back(text);
}

// A small window with one widget for each rule under test. The layout hands the widgets to root,
// which deletes them, so the pointers are plain and valid as long as this object lives.
struct Styled {
    QWidget root;
    QLabel* bid = nullptr;
    QLabel* ask = nullptr;
    QLabel* plain = nullptr;
    QPushButton* accept = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* buy = nullptr;
    QPushButton* sell = nullptr;
    QPushButton* launch = nullptr;
    QTableView* table = nullptr;

    // Classes and object names are set before the sheet, since its selectors are matched against
    // them when a widget is polished.
    explicit Styled(const QString& sheet) {
        auto* layout = new QVBoxLayout(&root);
        bid = new QLabel(QStringLiteral("100,5"));
        StyleSheet::setClass(bid, QStringLiteral("label-bid-green"));
        ask = new QLabel(QStringLiteral("101,0"));
        // Two classes in one string, separated by a space; the ask colour must be found although
        // its class is not the first.
        StyleSheet::setClass(ask, QStringLiteral("bold-label label-ask-red"));
        plain = new QLabel(QStringLiteral("texto"));
        accept = new QPushButton(QStringLiteral("Aceptar"));
        // Accept and cancel are matched by object name, the buy, sell and launch buttons by class,
        // so both kinds of selector are covered.
        accept->setObjectName(QStringLiteral("acceptButton"));
        cancel = new QPushButton(QStringLiteral("Cancelar"));
        cancel->setObjectName(QStringLiteral("cancelButton"));
        buy = new QPushButton(QStringLiteral("Comprar"));
        StyleSheet::setClass(buy, QStringLiteral("buyButton"));
        sell = new QPushButton(QStringLiteral("Vender"));
        StyleSheet::setClass(sell, QStringLiteral("sellButton"));
        launch = new QPushButton(QString::fromUtf8("↗"));
        StyleSheet::setClass(launch, QStringLiteral("launch-btn"));
        table = new QTableView;
        // Without this the alternate row colour would have no effect in a painted table.
        table->setAlternatingRowColors(true);
        for (QWidget* w : std::initializer_list<QWidget*>{bid, ask, plain, accept, cancel, buy, sell, launch, table})
            layout->addWidget(w);
        root.setStyleSheet(sheet);
        // The window is not shown, so polishing has to be forced; until then the palettes do not
        // carry the sheet's colours. The search is recursive and also reaches the table's inner
        // widgets.
        for (QWidget* w : root.findChildren<QWidget*>())
            w->ensurePolished();
        root.ensurePolished();
    }
};

// Reads what the sheet left in the palette, so it is meaningful only after the widget was
// polished.
QColor text(QWidget* w) { return w->palette().color(QPalette::WindowText); }
QColor button(QWidget* w) { return w->palette().color(QPalette::Button); }

class StyleSheets : public ::testing::Test {
protected:
    // Runs ahead of each test, so the resources are set up before the sheets are asked for.
    void SetUp() override { initBlotterResources(); }
};

}  // namespace

TEST_F(StyleSheets, BothSheetsParse) {
    for (const QString* sheet : {&StyleSheet::night(), &StyleSheet::day()}) {
        // An empty sheet would parse without a warning and pass, so it is ruled out first. This
        // stop also comes before the handler is installed, so leaving early leaves nothing to
        // undo.
        ASSERT_FALSE(sheet->isEmpty());
        std::vector<QString> seen;
        {
            std::lock_guard lock(warningsMutex);
            // The list is in place before the handler goes in, so the first warning already has
            // somewhere to go.
            warnings = &seen;
        }
        auto previous = qInstallMessageHandler(collect);
        {
            Styled styled(*sheet);
            // A child of the styled root, so it takes the same sheet and brings the tab rules into
            // play. It is declared after the root's owner and so destroyed first, which takes it
            // off the root's children before the root deletes the rest.
            QTabWidget tabs(&styled.root);
            tabs.addTab(new QWidget, QStringLiteral("Principal"));
            tabs.ensurePolished();
        }
        // The undoing runs in reverse: first the handler, then the pointer, and only then are the
        // findings read. The widgets are already gone, so warnings raised during their destruction
        // count too.
        qInstallMessageHandler(previous);
        {
            std::lock_guard lock(warningsMutex);
            warnings = nullptr;
        }
        for (const auto& w : seen)
            ADD_FAILURE() << w.toStdString();
    }
}

TEST_F(StyleSheets, ClassesAndIdsResolveToEachStylesColours) {
    // The sheet is held by address, which relies on night() and day() returning references to
    // lasting objects.
    struct Case {
        const QString* sheet;
        const char* root;
        const char* bid;
        const char* buy;
        const char* even;
        const char* odd;
        const char* ask;
    };
    // Colours are written in lower case as #rrggbb because they are compared as text with
    // QColor::name(), which gives that form; "#FFFFFF" would not match.
    const Case cases[] = {
        {&StyleSheet::night(), "#161a1f", "#18fc00", "#2e7d32", "#2a2929", "#2f2f2f", "#ff7070"},
        {&StyleSheet::day(), "#d3d5d9", "#1b5e20", "#2e7d32", "#d3d5d9", "#ffffff", "#a31515"},
    };
    for (const auto& c : cases) {
        Styled s(*c.sheet);
        SCOPED_TRACE(c.root);
        EXPECT_EQ(s.root.palette().color(QPalette::Window).name(), c.root);
        EXPECT_EQ(text(s.bid).name(), c.bid);
        EXPECT_EQ(text(s.ask).name(), c.ask);  // one of several classes
        // Guards against a rule that colours all labels: without a class, the text must not take
        // the bid colour.
        EXPECT_NE(text(s.plain).name(), text(s.bid).name());
        EXPECT_EQ(button(s.accept).name(), "#2e7d32");
        EXPECT_EQ(button(s.cancel).name(), "#c62828");
        EXPECT_EQ(button(s.buy).name(), c.buy);
        EXPECT_EQ(text(s.buy).name(), "#ffffff");
        // Base paints the even rows and AlternateBase the odd ones, counting from zero.
        EXPECT_EQ(s.table->palette().color(QPalette::Base).name(), c.even);
        EXPECT_EQ(s.table->palette().color(QPalette::AlternateBase).name(), c.odd);
        EXPECT_EQ(s.table->palette().color(QPalette::Highlight).name(), "#2b3178");
        EXPECT_EQ(s.table->palette().color(QPalette::HighlightedText).name(), "#ffffff");
        // The round open-as-window button, the same in both styles.
        EXPECT_EQ(button(s.launch).name(), "#fad336");
        EXPECT_EQ(s.launch->maximumSize(), QSize(18, 18));
    }
}

// The colours the models hand out agree with the sheets' colours for the same classes.
TEST_F(StyleSheets, ThemeAgreesWithTheSheets) {
    for (bool day : {false, true}) {
        SCOPED_TRACE(day ? "day" : "night");
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        // Builds a label of one class inside the root and returns it; the layout makes the root
        // its owner, so the pointers last for one pass of the loop.
        auto label = [&](const char* cls) {
            auto* l = new QLabel(QStringLiteral("x"));
            StyleSheet::setClass(l, QString::fromLatin1(cls));
            layout->addWidget(l);
            return l;
        };
        auto* bid = label("label-bid-green");
        auto* ask = label("label-ask-red");
        auto* buy = label("buyOrder");
        auto* sell = label("sellOrder");
        auto* nq = label("nq");
        root.setStyleSheet(day ? StyleSheet::day() : StyleSheet::night());
        // The root too: Qt forgets a sheet it parsed for a widget only once that widget was
        // polished, and a later root at the same address would otherwise get the old rules.
        root.ensurePolished();
        for (QWidget* w : root.findChildren<QWidget*>())
            w->ensurePolished();
        EXPECT_EQ(text(bid), Theme::bidText(day));
        EXPECT_EQ(text(ask), Theme::askText(day));
        EXPECT_EQ(text(buy), Theme::buyOrderText(day));
        EXPECT_EQ(text(sell), Theme::sellOrderText(day));
        const auto own = Theme::brokerCell(true, day);
        // The broker cell has a background as well as a text colour, so both are compared with the
        // label of class nq.
        EXPECT_EQ(nq->palette().color(QPalette::Window), own.background);
        EXPECT_EQ(text(nq), own.foreground);
        // Bold at night and not by day, while the centring below holds in both.
        EXPECT_EQ(own.bold, !day);
        EXPECT_TRUE(own.centred);
    }
    // Cell colours that only the night style has.
    EXPECT_EQ(Theme::bestBid(false).background, QColor(0x22, 0x9f, 0x26));
    EXPECT_EQ(Theme::bestOffer(false).background, QColor(0xc1, 0x29, 0x2a));
    EXPECT_EQ(Theme::brokerCell(false, false).foreground, QColor(Qt::white));
    // By day these give an invalid style, which tells the caller there is nothing to apply, rather
    // than a set of day colours.
    for (const auto& none : {Theme::bestBid(true), Theme::bestOffer(true), Theme::brokerCell(false, true)})
        EXPECT_FALSE(none.valid());
    // Must stop when empty, because the next line dereferences the optional.
    ASSERT_TRUE(Theme::bookNumberFont(false).has_value());
    EXPECT_EQ(Theme::bookNumberFont(false)->pixelSize(), 12);
    EXPECT_FALSE(Theme::bookNumberFont(true).has_value());
}

// An action button reads at least 4.5:1 while it can be pressed, and once disabled it looks
// it: another background and a fainter text, in both styles and for every action class.
TEST_F(StyleSheets, DisabledButtonsLookOffAndEnabledOnesRead) {
    struct Look {
        QColor background;
        double contrast;
    };
    // Measures the button as painted, not its palette, so the result includes whatever the sheet
    // draws. The inset of 4 pixels a side leaves out the border and rounded corners: 110 by 28
    // becomes 102 by 20.
    const auto look = [](QPushButton* b) {
        const QImage shot = b->grab().toImage();
        const auto m = readability::measure(shot, shot.rect().adjusted(4, 4, -4, -4));
        return Look{m.background, m.ratio};
    };
    // An empty string is a plain button, a leading # marks an object name, and the rest are
    // classes.
    const char* classes[] = {"",
                             "btn-cancelOrder-style",
                             "buyButton",
                             "sellButton",
                             "replaceButton",
                             "btn-replaceOrder-style",
                             "buybutton-hoverable",
                             "sellbutton-hoverable",
                             "#cancelButton",
                             "#acceptButton"};
    for (bool day : {false, true}) {
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        std::vector<std::pair<QPushButton*, QPushButton*>> pairs;
        for (const char* cls : classes) {
            // Both buttons carry the same text and name or class, so the enabled state is the one
            // difference between the two pictures.
            std::pair<QPushButton*, QPushButton*> pair{new QPushButton(QStringLiteral("Cancelar")),
                                                       new QPushButton(QStringLiteral("Cancelar"))};
            for (QPushButton* b : {pair.first, pair.second}) {
                b->setMinimumSize(110, 28);
                // Skips the mark: "#cancelButton" sets the object name cancelButton.
                if (cls[0] == '#')
                    b->setObjectName(QString::fromLatin1(cls + 1));
                else if (cls[0])
                    StyleSheet::setClass(b, QString::fromLatin1(cls));
                layout->addWidget(b);
            }
            pair.second->setEnabled(false);
            pairs.push_back(pair);
        }
        root.setStyleSheet(day ? StyleSheet::day() : StyleSheet::night());
        root.show();
        QApplication::processEvents();
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            SCOPED_TRACE(std::string(day ? "day " : "night ") + (classes[i][0] ? classes[i] : "plain"));
            const Look on = look(pairs[i].first), off = look(pairs[i].second);
            EXPECT_GE(on.contrast, readability::kLeastContrast) << on.background.name().toStdString();
            EXPECT_NE(on.background.name(), off.background.name());
            // Relative to the enabled button, so the limit moves with the colours: an enabled
            // contrast of 6.0 needs less than 4.2 when disabled. Fading both alike would not pass.
            EXPECT_LT(off.contrast, on.contrast * 0.7) << "disabled " << off.contrast << ", enabled " << on.contrast;
        }
    }
}

// A ticked box shows a tick in both styles, whatever the box's class: the sheet paints the
// indicator, so the tick must come from the sheet too.
TEST_F(StyleSheets, ATickedCheckBoxShowsItsTick) {
    // Light pixels inside the indicator; the tick is white on the ticked box's dark fill.
    auto lightPixels = [](QCheckBox* box) {
        QStyleOptionButton option;
        option.initFrom(box);
        // The indicator's place is asked of the box's own style, which takes the sheet into
        // account, so the search follows a change of its size or position.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage shot = box->grab().toImage();
        int n = 0;
        // Leaves out two pixels on each side, so a light border is not counted as a tick. QRect's
        // bottom is the last row inside: for 16 rows from 0 it is 15, and y runs from 2 to 13.
        for (int y = indicator.top() + 2; y < indicator.bottom() - 1; ++y)
            for (int x = indicator.left() + 2; x < indicator.right() - 1; ++x)
                n += shot.pixelColor(x, y).lightness() > 200;
        return n;
    };
    for (const QString* sheet : {&StyleSheet::night(), &StyleSheet::day()}) {
        for (const char* cls : {"", "login-check"}) {
            QWidget root;
            auto* layout = new QVBoxLayout(&root);
            auto* box = new QCheckBox(QStringLiteral("Indivisible"));
            if (*cls)
                StyleSheet::setClass(box, QString::fromLatin1(cls));
            layout->addWidget(box);
            root.setStyleSheet(*sheet);
            root.show();
            // Ticked before the events run, so the picture is taken in the ticked state.
            box->setChecked(true);
            QApplication::processEvents();
            // Tells the sheets apart by address, which works because day() returns the same object
            // on each call.
            SCOPED_TRACE(std::string(sheet == &StyleSheet::day() ? "day " : "night ") + cls);
            // More than four, so that a few stray light pixels from smoothed edges do not pass for
            // a tick.
            EXPECT_GT(lightPixels(box), 4);
        }
    }
}
