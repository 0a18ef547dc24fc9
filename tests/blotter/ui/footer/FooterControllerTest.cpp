// The main window's footer: quote display, switches, admin button and the console slot.
#include "blotter/Repository.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/shell/FooterController.h"
#include "blotter/controller/shell/NewsController.h"
#include "blotter/controller/shell/NotificationController.h"
#include "blotter/controller/shell/Resources.h"
#include "FooterFixture.h"
#include "blotter/controller/style/StyleSheet.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "support/EventCount.h"
#include "support/Cover.h"
#include "blotter/utils/Notifier.h"

#include <gtest/gtest.h>

#include <map>

#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>

#include <cmath>
#include <limits>

namespace {

// What a main window hears of the day/night switch.
class RecordingMain : public QObject {
public:
    // With this object as the connection's context, Qt drops the lambda together with it. The
    // instance must exist before the click whose signal it is to hear.
    RecordingMain() {
        connect(&UserModel::instance(), &UserModel::dayModeChanged, this,
                [this](bool day) { calls.push_back(day ? "day" : "night"); });
    }
    // One entry per signal, in order, so a switch announced twice would show as an extra entry.
    std::vector<std::string> calls;
};

messages::User userRecord(bool admin) {
    messages::User u;
    u.set_username("ana");
    u.set_isadmin(admin);
    return u;
}

// Without a close the ohlcv part is left unset, which is not the same message as one with a close
// of 0.0; the tests use both forms. The default symbol is the one the fixture registers for the
// dollar.
messages::Statistic quote(double bid, double ask, std::optional<double> close, const std::string& symbol = "USD/CLP") {
    messages::Statistic s;
    s.set_symbol(symbol);
    s.set_bidpx(bid);
    s.set_askpx(ask);
    if (close)
        s.mutable_ohlcv()->set_close(*close);
    return s;
}

using Footer = FooterFixture;

// A quote reads as every price does: "," before its two decimals, "." between thousands, so
// "945.3" and "945.29" never stand side by side.
TEST(FooterQuoteText, TwoDecimalsInTheHouseConvention) {
    // 0.125 is exact in binary, so it is a true tie and goes to the even 12, where rounding half
    // up would give 13. Negative zero loses its sign, while NaN and both infinities share one
    // placeholder text instead of passing for a price.
    const std::pair<double, const char*> cases[] = {
        {950.25, "950,25"},
        {951.0, "951,00"},
        {945.3, "945,30"},
        {945.29, "945,29"},
        {0.0, "0,00"},
        {-0.0, "0,00"},
        {0.125, "0,12"},  // half to even
        {0.135, "0,14"},
        {2.5e-4, "0,00"},
        {1234567.5, "1.234.567,50"},
        {1e7, "10.000.000,00"},
        {-950.25, "-950,25"},
        {std::numeric_limits<double>::quiet_NaN(), NumberGenerator::kNotAFigure},
        {std::numeric_limits<double>::infinity(), NumberGenerator::kNotAFigure},
        {-std::numeric_limits<double>::infinity(), NumberGenerator::kNotAFigure},
        {std::numeric_limits<double>::denorm_min(), "0,00"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FooterController::quoteText(value).toStdString(), text) << value;
}

TEST_F(Footer, ViewHoldsTheItemsWithTheirTextsAndRegisters) {
    const std::pair<const char*, const char*> texts[] = {
        {"sound", "Sonido"},
        {"notifications", "Notificaciones"},
        {"changePassword", "Configuraciones"},
        {"btnNotification", "Consola"},
        {"news", "Noticias"},
        {"btnConnections", "Estado Conexión"},
        {"btnAdminUser", "Adm. Usuarios"},
        {"reconnect", "Reconectar"},
    };
    for (const auto& [name, text] : texts)
        EXPECT_EQ(button(name)->text(), QString::fromUtf8(text)) << name;
    for (const char* name : {"sound", "notifications", "changePassword", "btnNotification", "news", "btnConnections"}) {
        EXPECT_FALSE(button(name)->icon().isNull()) << name;
        EXPECT_EQ(button(name)->iconSize(), QSize(35, 35));
    }
    EXPECT_FALSE(button("modo")->icon().isNull());
    EXPECT_EQ(button("modo")->iconSize(), QSize(30, 30));
    // isVisibleTo tells whether the button would show if the footer did, so the answer does not
    // hang on the window being on screen.
    EXPECT_FALSE(button("btnMarketStats")->isVisibleTo(footer.get()));
    EXPECT_EQ(label("lblBid")->property("class").toString(), QStringLiteral("label-bid-green"));
    EXPECT_EQ(label("lblAsk")->property("class").toString(), QStringLiteral("label-ask-red"));
    EXPECT_EQ(labels(), (std::vector<QString>{"0,00", "0,00", "0,00"}));
    // The login and the main window find the user label by its name.
    EXPECT_EQ(label("lbUser"), footer->lbUser());

    // It follows the models while it lives, and nothing reaches it once it is gone.
    UserModel::instance().setUser(userRecord(true));
    EXPECT_TRUE(button("btnAdminUser")->isVisibleTo(footer.get()));
    // This quote goes in through the model, not through the footer's own method, so it also tests
    // the connection between the two.
    MarketModel::instance().applyDollarQuote(quote(950.25, 951, 950));
    drain();
    EXPECT_EQ(labels(), (std::vector<QString>{"950,25", "951,00", "950,00"}));
    // The models are singletons and outlive the footer. The two updates that follow would call
    // into a destroyed object if a connection to it were left.
    footer.reset();
    UserModel::instance().setUser(userRecord(false));
    MarketModel::instance().applyDollarQuote(quote(1, 2, 3));
    drain();
    // Shows that the last quote was really applied, so the calm after the reset is not just a
    // quote that went nowhere.
    EXPECT_EQ(Repository::dolarStatistic()->bidpx(), 1);
}

TEST_F(Footer, EnvironmentLabelAndPicture) {
    // Both production values read the same. A number with no text of its own (42 here) and no
    // environment at all give an empty label and no picture.
    const std::tuple<std::optional<messages::Enviroment>, const char*> cases[] = {
        {messages::PRODUCTION, "Entorno: PRODUCTION"},
        {messages::PRODUCTION_VPN, "Entorno: PRODUCTION"},
        {messages::TEST, "Entorno: TEST"},
        {messages::QA, "Entorno: QA"},
        {messages::LOCALHOST, "Entorno: LOCALHOST"},
        {static_cast<messages::Enviroment>(42), ""},
        {std::nullopt, ""},
    };
    for (const auto& [env, text] : cases) {
        // A new controller for each case, so no text or picture is left from the one before. The
        // fixture's lookups search its own footer, hence the direct findChild calls on this one.
        FooterController f;
        f.setEnvironment(env);
        EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("lbEnviroment"))->text().toStdString(), text);
        // Compares two booleans, which covers both directions: a text without its picture fails,
        // and so does a picture without a text.
        EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("enviroment"))->pixmap().isNull(), std::string(text).empty())
            << text;
        EXPECT_FALSE(f.findChild<QAbstractButton*>(QStringLiteral("sound"))->icon().isNull());
    }
}

TEST_F(Footer, DollarQuoteShowsTheNewValuesOnlyWhenOneChanges) {
    footer->updateDollarStatistics(quote(950.25, 951, std::nullopt));
    EXPECT_EQ(labels(), (std::vector<QString>{"950,25", "951,00", "0,00"}));

    // An equal quote leaves the labels alone (marked here to see it).
    label("lblBid")->setText(QStringLiteral("x"));
    // The missing close was taken as 0.0, so a close of 0.0 sent outright is no change and the
    // mark stays.
    footer->updateDollarStatistics(quote(950.25, 951, 0.0));
    EXPECT_EQ(label("lblBid")->text(), QStringLiteral("x"));

    // One value differs: all three are set again.
    footer->updateDollarStatistics(quote(950.25, 951, 949.5));
    // Only the close moved from 0 to 949.5, yet the bid reads 950,25 again in place of the mark.
    EXPECT_EQ(labels(), (std::vector<QString>{"950,25", "951,00", "949,50"}));

    footer->updateDollarStatistics(quote(1e7, 2.5e-4, -0.0));
    EXPECT_EQ(labels(), (std::vector<QString>{"10.000.000,00", "0,00", "0,00"}));

    // 0.0 differs from -0.0; NaN equals NaN whatever its bits.
    label("lblLast")->setText(QStringLiteral("x"));
    // Both zeros print as 0,00, so only the mark can tell that the label was written again. A
    // plain == on the doubles would find them equal and leave it.
    footer->updateDollarStatistics(quote(1e7, 2.5e-4, 0.0));
    EXPECT_EQ(label("lblLast")->text(), QStringLiteral("0,00"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    footer->updateDollarStatistics(quote(nan, 1, 2));
    EXPECT_EQ(labels(), (std::vector<QString>{QString::fromUtf8(NumberGenerator::kNotAFigure), "1,00", "2,00"}));
    label("lblBid")->setText(QStringLiteral("x"));
    // A plain == finds NaN unequal to itself, and a comparison of bits would tell nan from -nan by
    // the sign. Either would overwrite the mark.
    footer->updateDollarStatistics(quote(-nan, 1, 2));
    EXPECT_EQ(label("lblBid")->text(), QStringLiteral("x"));
    // The NaN is kept as the last bid and not dropped as missing, which gives the next quote
    // something to be compared with.
    ASSERT_TRUE(footer->lastBid());
    EXPECT_TRUE(std::isnan(*footer->lastBid()));
}

// A new quote repaints its labels alone, not the bar and the window under them, and the screen
// shows each label on the bar's own colour, under either sheet.
TEST_F(Footer, ANewQuoteRepaintsItsLabelsAlone) {
    for (const bool day : {false, true}) {
        SCOPED_TRACE(day ? "day sheet" : "night sheet");
        footer->setStyleSheet(day ? StyleSheet::day() : StyleSheet::night());
        footer->resize(1400, footer->sizeHint().height());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(footer.get()));
        // The bid differs from the one measured below (2 then 4 at night, 1 then 3 by day),
        // because an equal quote would be skipped and paint nothing.
        footer->updateDollarStatistics(quote(day ? 1 : 2, 951, 950));
        drain();
        // Paints at once whatever is outstanding from the resize, the sheet and the first quote,
        // so that the counts below belong to the second quote.
        footer->repaint();

        auto* bar = footer->findChild<QWidget*>(QStringLiteral("toolBar"));
        ASSERT_TRUE(bar);
        // An event filter sees just the events of the object it is installed on, so paints sent to
        // the labels do not count as paints of the footer or the bar.
        EventCount beneath(QEvent::Paint);
        footer->installEventFilter(&beneath);
        bar->installEventFilter(&beneath);
        EventCount quotes(QEvent::Paint);
        for (const char* name : {"lblBid", "lblAsk", "lblLast"})
            label(name)->installEventFilter(&quotes);
        // All three values change (951 to 952.5, 950 to 949.75, and the bid), so each label has a
        // new text to paint.
        footer->updateDollarStatistics(quote(day ? 3 : 4, 952.5, 949.75));
        drain();
        footer->removeEventFilter(&beneath);
        bar->removeEventFilter(&beneath);
        EXPECT_EQ(labels(), (std::vector<QString>{day ? "3,00" : "4,00", "952,50", "949,75"}));
        EXPECT_EQ(beneath.count, 0);
        // One paint for each of the three labels is the least; the platform may ask for more.
        EXPECT_GE(quotes.count, 3);

        // Reads the pixels really on the screen. QWidget::grab would render the footer anew and
        // could hide a label painted over a wrong backdrop.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(footer->winId()).toImage();
        for (const char* name : {"lblBid", "lblAsk", "lblLast"}) {
            SCOPED_TRACE(name);
            QLabel* quote = label(name);
            // The label's rectangle in the footer's coordinates, which are also those of the
            // grabbed picture as long as one logical pixel is one screen pixel.
            const QRect area(quote->mapTo(footer.get(), QPoint(0, 0)), quote->size());
            // The bar just left of the label, where nothing else is.
            const QColor barColour = screen.pixelColor(area.left() - 1, area.center().y());
            // Two opposite corners, one pixel inside the label and clear of its text, must match
            // the bar.
            EXPECT_EQ(screen.pixelColor(area.left() + 1, area.top() + 1).name(), barColour.name());
            EXPECT_EQ(screen.pixelColor(area.right() - 1, area.bottom() - 1).name(), barColour.name());
            // Its text is drawn on it.
            const QImage shown = screen.copy(area);
            // The corner checks would also pass on a blank label, so one pixel of another colour
            // is looked for inside it. The search stops at the first.
            bool text = false;
            for (int y = 0; y < shown.height() && !text; ++y)
                for (int x = 0; x < shown.width() && !text; ++x)
                    text = shown.pixelColor(x, y) != barColour;
            EXPECT_TRUE(text);
        }
    }
}

// Under another window a quote lays nothing out; the newest shows as the footer comes back into
// sight.
TEST_F(Footer, AQuoteUnderAnotherWindowShowsOnceBackInSight) {
    // The fixture showed the footer before this object existed. Hiding and showing it again makes
    // those events happen while the object lives.
    WindowsInSight sight;
    footer->hide();
    footer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(footer.get()));
    footer->updateDollarStatistics(quote(950.25, 951, 950));
    const std::vector<QString> first{"950,25", "951,00", "950,00"};
    EXPECT_EQ(labels(), first);

    const auto cover = coverWindow(*footer);
    ASSERT_TRUE(cover);
    drain();
    // A precondition: if the footer were not held back here, the unchanged labels below would mean
    // something else.
    ASSERT_TRUE(sight.holds(footer.get()));
    // Anywhere in the footer.
    EventCount layouts(QEvent::LayoutRequest);
    // Installed on the application, the filter sees the events of every object in the UI thread,
    // so a layout request to a nested child counts too.
    qApp->installEventFilter(&layouts);
    footer->updateDollarStatistics(quote(951, 952, 949.5));
    footer->updateDollarStatistics(quote(953, 954.5, 948));
    drain();
    qApp->removeEventFilter(&layouts);
    EXPECT_EQ(labels(), first);
    EXPECT_EQ(layouts.count, 0);
    // The newest value is taken in at once, while the label still reads 950,25; only the display
    // waits.
    EXPECT_EQ(footer->lastBid(), 953);

    cover->hide();
    drain();
    EXPECT_FALSE(sight.holds(footer.get()));
    // Of the two quotes held back, the labels take the last one, 953, and not the 951 before it.
    EXPECT_EQ(labels(), (std::vector<QString>{"953,00", "954,50", "948,00"}));
}

// The symbol is matched whole and by case: "usd/clp" is refused like another currency, and so is
// an empty symbol.
TEST_F(Footer, QuoteOfAnotherInstrumentIsIgnored) {
    footer->updateDollarStatistics(quote(950.25, 951, 950));
    for (const char* symbol : {"EUR/CLP", "usd/clp", ""})
        footer->updateDollarStatistics(quote(1, 2, 3, symbol));
    EXPECT_EQ(labels(), (std::vector<QString>{"950,25", "951,00", "950,00"}));
}

TEST_F(Footer, OpensWithTheQuoteAndAdminStateKnownBefore) {
    // The fixture's footer goes first, so the values below are set with no footer listening. The
    // new one has to read them as it is constructed.
    footer.reset();
    Repository::setDolarStatistic(quote(930.1, 931.2, 930.5));
    Repository::isAdmin = true;
    footer = std::make_unique<FooterController>();
    EXPECT_EQ(labels(), (std::vector<QString>{"930,10", "931,20", "930,50"}));
    EXPECT_TRUE(button("btnAdminUser")->isVisibleTo(footer.get()));
    EXPECT_TRUE(button("btnAdminUser")->isEnabled());
}

// A footer made after the link changed (a window opened later) shows the link as it is then:
// "Sin conexión" only once a session was up and its link dropped; the link's return takes it away.
TEST_F(Footer, OpensWithTheLinkStateKnownBefore) {
    // The changes are replayed on the user model while no footer exists; down is what a footer
    // made afterwards must show.
    struct Case {
        const char* history;
        std::vector<bool> changes;
        bool down;
    };
    const Case cases[] = {{"no session yet", {}, false},
                          {"session up", {true}, false},
                          {"link dropped", {true, false}, true},
                          {"dropped twice", {true, false, false}, true},
                          {"link back", {true, false, true}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.history);
        footer.reset();
        // The model remembers that a session was up, so without the reset "session up" would carry
        // over into the cases after it. The old footer is gone by then and does not see the reset.
        UserModel::instance().resetForTests();
        for (bool connected : c.changes)
            UserModel::instance().setConnected(connected);
        footer = std::make_unique<FooterController>();
        footer->show();
        QLabel* state = label("linkState");
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->isVisibleTo(footer.get()), c.down);
        // The text is there even while the label is hidden: the label is switched by its
        // visibility, not by emptying it.
        EXPECT_TRUE(state->text().contains(QString::fromUtf8("Sin conexión")));
        // From there on it follows the link.
        UserModel::instance().setConnected(true);
        EXPECT_FALSE(state->isVisibleTo(footer.get()));
        // Even in the "no session yet" case this drop shows, because the connection just above
        // counts as the session.
        UserModel::instance().setConnected(false);
        EXPECT_TRUE(state->isVisibleTo(footer.get()));
    }
}

// The services the broker announces down on the link kept are said in the same place as a
// drop, and a drop says only itself: the label follows each history of states as the footer
// gets them, and the services' states are in its tip. Whatever it says, at a laptop's width and
// a desktop's, it reads whole (a name too long for its room is cut in its middle, whole in the
// tip) and moves nothing of the row.
TEST_F(Footer, TheLinkStateNamesAServiceTheBrokerAnnouncesDown) {
    // One event to replay. The two negative markers already say which way the link goes, so up is
    // read only for a service.
    struct Step {
        int component;  // -2: the link drops, -3: the link is back
        bool up;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // A label that is not shown is still checked: its text falls back to "Sin conexión" and
        // its tip is empty, so nothing of a past service stays behind.
        bool shown;
        const char* text;
        const char* tip;
    };
    constexpr int kDrop = -2;
    constexpr int kBack = -3;
    const Case cases[] = {
        {"one service down",
         {{messages::QUELM, false}},
         true,
         "QUELM caído",
         "HALVANE_SERVICES: conectado\nQUELM: caído"},
        {"two down",
         {{messages::QUELM, false}, {messages::DRASK, false}},
         true,
         "2 servicios caídos",
         "HALVANE_SERVICES: conectado\nQUELM: caído\nDRASK: caído"},
        {"down and back", {{messages::QUELM, false}, {messages::QUELM, true}}, false, "Sin conexión", ""},
        {"a service down, then the link drops", {{messages::QUELM, false}, {kDrop, false}}, true, "Sin conexión", ""},
        {"the link back after a drop forgets the services",
         {{messages::QUELM, false}, {kDrop, false}, {kBack, true}},
         false,
         "Sin conexión",
         ""},
        {"a service with a long name",
         {{messages::ALGO_ADR_ARBITRAGE_INVERSO_CL, false}},
         true,
         "ALGO_ADR_ARBITRAGE_INVERSO_CL caído",
         "HALVANE_SERVICES: conectado\nALGO_ADR_ARBITRAGE_INVERSO_CL: caído"},
    };
    // Where the row's items lie before any state is shown.
    const auto places = [&] {
        // Maps each item's name to its left edge in the footer. A name that is not found is left
        // out, so comparing two maps also notices an item that came or went.
        std::map<std::string, int> out;
        for (const char* name : {"lbUser", "lbEnviroment", "lblBid", "lblLast", "linkState", "reconnect"})
            if (auto* w = footer->findChild<QWidget*>(QString::fromLatin1(name)))
                out[name] = w->mapTo(footer.get(), QPoint()).x();
        return out;
    };
    auto& user = UserModel::instance();
    // The fullest row: an administrator's.
    footer->setAdminVisible(true);
    for (const int width : {1366, 1920})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(width));
            // Drops the services' states and the session history of the previous case, which would
            // otherwise add to the count of services down.
            user.resetForTests();
            footer->resize(width, footer->height());
            // Lets the layout asked for by the resize finish, so the places noted next are those
            // of the new width and not of the old one.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            const auto before = places();
            // Each event takes the next number: the opening of the link gets 100, the first
            // service state 101, and so on in the order of arrival.
            std::uint64_t seq = 100;
            user.setConnected(true);
            user.services().applyConnectionOpened(messages::HALVANE_SERVICES, seq++);
            for (const auto& step : c.steps) {
                if (step.component == kDrop) {
                    // A change of the link is told to both the services and the user model; a
                    // service's state, further down, goes to the services alone.
                    user.services().applyLinkDropped(seq++);
                    user.setConnected(false);
                } else if (step.component == kBack) {
                    // Only the link's own component is announced again. A service that was down
                    // before the drop gets no new state, and the label must not go on naming it.
                    user.services().applyConnectionOpened(messages::HALVANE_SERVICES, seq++);
                    user.setConnected(true);
                } else {
                    user.services().applyState(step.component, step.up, seq++);
                }
            }
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QLabel* state = label("linkState");
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->isVisibleTo(footer.get()), c.shown);
            const QString whole = QString::fromUtf8(c.text);
            // Whether the text fits depends on the font and the width, so the label's own metrics
            // decide which of the two outcomes to expect.
            if (state->fontMetrics().horizontalAdvance(whole) <= state->contentsRect().width()) {
                EXPECT_EQ(state->text(), whole);
            } else {
                // 0x2026 is the ellipsis, a single character, hence cut + 1 below. In a text such
                // as "ALGO_A…SO_CL caído" cut is 6, the part before it must open the whole text
                // and the part after it must close it. The assertion refuses -1 (no ellipsis) and
                // 0 (nothing left before it).
                const qsizetype cut = state->text().indexOf(QChar(0x2026));
                ASSERT_GT(cut, 0) << state->text().toStdString();
                EXPECT_TRUE(whole.startsWith(state->text().left(cut))) << state->text().toStdString();
                EXPECT_TRUE(whole.endsWith(state->text().mid(cut + 1))) << state->text().toStdString();
                // The state has to survive the cut: a name without its "caído" would not say what
                // is wrong.
                EXPECT_TRUE(state->text().endsWith(QString::fromUtf8(" caído"))) << state->text().toStdString();
            }
            // Holds for both outcomes, so a text that was shortened but not enough fails here.
            EXPECT_LE(state->fontMetrics().horizontalAdvance(state->text()), state->contentsRect().width())
                << "cut: " << state->text().toStdString();
            EXPECT_EQ(state->toolTip(), QString::fromUtf8(c.tip));
            // The label itself is among the items compared, so it may not shift its neighbours or
            // itself when it appears.
            EXPECT_EQ(places(), before) << "the row moved";
        }
    user.resetForTests();
}

TEST_F(Footer, AdminButtonFollowsTheUserRecords) {
    EXPECT_FALSE(button("btnAdminUser")->isVisibleTo(footer.get()));
    EXPECT_FALSE(button("btnAdminUser")->isEnabled());
    // Each user record the model applies.
    for (bool admin : {true, true, false, true}) {
        // The list repeats true, then withdraws it and gives it back, so an unchanged record must
        // leave the button as it was. Nothing is drained in between: the footer follows within the
        // same call.
        UserModel::instance().setUser(userRecord(admin));
        EXPECT_EQ(button("btnAdminUser")->isVisibleTo(footer.get()), admin);
        EXPECT_EQ(button("btnAdminUser")->isEnabled(), admin);
    }
    EXPECT_FALSE(button("btnAdminUser")->icon().isNull());
}

TEST_F(Footer, AdminButtonOpensOneWindowWithOneRequestPerClick) {
    // The button starts hidden and disabled, and a disabled button takes no click.
    footer->setAdminVisible(true);
    click("btnAdminUser");
    click("btnAdminUser");
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<AdminController*>(w) && w->isVisible())
            ++windows;
    // The second click opens a window of its own and does not reuse the first, and each sends its
    // own request.
    EXPECT_EQ(windows, 2);
    const auto lists = sentOf<messages::UserList>();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].statususer(), messages::SNAPSHOT_USER);
    EXPECT_EQ(lists[0].users_size(), 0);
}

TEST_F(Footer, DayNightSwitchTwiceRestoresTheStoredPreference) {
    RecordingMain main;
    const bool start = Repository::dayMode();
    // QIcon has no comparison, so the icons are compared as pictures drawn at the button's size.
    const QImage startIcon = button("modo")->icon().pixmap(30, 30).toImage();

    click("modo");
    EXPECT_EQ(Repository::dayMode(), !start);
    // Read through a new QSettings, as text. If the test starts by day, the first click leaves
    // "false" and the second "true".
    EXPECT_EQ(QSettings().value(QStringLiteral("dayMode")).toString(), !start ? "true" : "false");
    EXPECT_NE(button("modo")->icon().pixmap(30, 30).toImage(), startIcon);

    click("modo");
    EXPECT_EQ(Repository::dayMode(), start);
    EXPECT_EQ(QSettings().value(QStringLiteral("dayMode")).toString(), start ? "true" : "false");
    EXPECT_EQ(button("modo")->icon().pixmap(30, 30).toImage(), startIcon);

    // The starting mode is not assumed: a start by day must give night then day, a start by night
    // the reverse.
    const std::vector<std::string> expected =
        start ? std::vector<std::string>{"night", "day"} : std::vector<std::string>{"day", "night"};
    EXPECT_EQ(main.calls, expected);
}

TEST_F(Footer, SoundSwitchFlipsAndAnnouncesWhilePopUpsAreOn) {
    // The click only flips the setting, so the test needs to know that it starts from off.
    ASSERT_FALSE(Repository::sound.load());
    click("sound");
    drain();
    EXPECT_TRUE(Repository::sound.load());
    ASSERT_EQ(popups->shown.size(), 1u);
    EXPECT_EQ(popups->shown[0].title, QStringLiteral("Sonido activado"));

    // With pop-ups off the sound still changes, but the count stays at the one pop-up shown
    // before.
    Repository::notification = false;
    click("sound");
    drain();
    EXPECT_FALSE(Repository::sound.load());
    EXPECT_EQ(popups->shown.size(), 1u);
}

TEST_F(Footer, PopUpSwitchAlwaysShowsItsOwnPopUp) {
    ASSERT_TRUE(Repository::notification.load());
    click("notifications");
    EXPECT_FALSE(Repository::notification.load());
    click("notifications");
    EXPECT_TRUE(Repository::notification.load());
    ASSERT_EQ(popups->shown.size(), 2u);
    EXPECT_EQ(popups->shown[0].title, QStringLiteral("Notificaciones"));
    // This pop-up reports that pop-ups are now off, so it has to get past the very setting it
    // announces.
    EXPECT_EQ(popups->shown[0].message, QStringLiteral("desactivadas"));
    EXPECT_EQ(popups->shown[1].message, QStringLiteral("activadas"));
}

TEST_F(Footer, ReconnectWithoutListenerOnlyAnnouncesIt) {
    // An empty pointer stands for no listener to restart. The click is announced, but nothing runs
    // and the button stays ready for another press.
    footer->setListenerSource([] { return std::shared_ptr<SimpleWebSocketListener>(); });
    click("reconnect");
    ASSERT_EQ(popups->shown.size(), 1u);
    EXPECT_EQ(popups->shown[0].title, QString::fromUtf8("Reconexión"));
    EXPECT_EQ(popups->shown[0].message, QStringLiteral("se reconecta el aplicativo"));
    EXPECT_FALSE(footer->reconnectRunning());
    EXPECT_TRUE(button("reconnect")->isEnabled());
}

TEST_F(Footer, NewsConsoleAndConnectionsShareOneWindowSlot) {
    click("news");
    // A QPointer turns null when its widget is deleted, which is how the closing is checked
    // further down; a raw pointer would dangle.
    QPointer<QWidget> news = footer->viewconsole();
    ASSERT_TRUE(qobject_cast<NewsController*>(news));
    EXPECT_TRUE(news->isVisible());
    EXPECT_TRUE(news->isWindow());

    // While it shows, none of the three opens; each says so once.
    const std::tuple<const char*, const char*, const char*> refused[] = {
        {"news", "Consola de Noticias", "está abierta"},
        {"btnNotification", "Console view", "is open"},
        {"btnConnections", "Vista de Consola", "está abierta"},
    };
    for (const auto& [name, title, message] : refused) {
        // Cleared before each click, so the single pop-up counted below belongs to that click.
        Notifier::INSTANCE().resetForTests();
        popups->shown.clear();
        click(name);
        drain();
        EXPECT_EQ(footer->viewconsole(), news.data());
        ASSERT_EQ(popups->shown.size(), 1u) << title;
        EXPECT_EQ(popups->shown[0].title, QString::fromUtf8(title));
        EXPECT_EQ(popups->shown[0].message, QString::fromUtf8(message));
    }
    // A refused click also sends nothing: the request goes out with a window that opens, as the
    // next steps show.
    EXPECT_TRUE(sentOf<messages::NotificationRequest>().empty());

    // Closed, the slot takes the next window.
    news->close();
    // Closing leaves the deletion as a deferred event, which processEvents does not run outside an
    // event loop. Sent here by hand, it empties the slot before the next click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(news);
    click("btnConnections");
    QPointer<QWidget> console = footer->viewconsole();
    ASSERT_TRUE(qobject_cast<NotificationController*>(console));
    EXPECT_TRUE(console->isVisible());
    const auto requests = sentOf<messages::NotificationRequest>();
    ASSERT_EQ(requests.size(), 1u);
    // The two console buttons open the same kind of window and differ in what they ask for:
    // connections here, messages at the end.
    EXPECT_EQ(requests[0].notificationrequesttype(), messages::CONNECTION_REQUEST);
    EXPECT_FALSE(requests[0].id().empty());

    console->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click("btnNotification");
    ASSERT_TRUE(qobject_cast<NotificationController*>(footer->viewconsole()));
    EXPECT_EQ(sentOf<messages::NotificationRequest>().back().notificationrequesttype(), messages::MESSAGES_REQUEST);
}

}  // namespace
