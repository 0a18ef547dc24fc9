// A broker's burst of what makes a notice or a row, as the terminal receives it: a loopback
// sender writes 100,000 frames of one kind back to back into the terminal's listener, parse pool
// and client actor pool, which hand them to the UI thread, where the notices show in a shown
// window's strip and the news rows are kept. (Console rows come only with the link's own Connect
// and Disconnect: no frame carries a NotificationResponse.) The kinds that replace state or add a
// list (the link's Connect and Disconnect, balances, patrimony, the user record, watch lists,
// baskets, the market-wide tape) are followed by one notice, shown once the UI thread has taken
// what came before it; their account data is screened against the user's record (CTA104). The
// watch-list kinds reach a main window, whose tabs and grids show the lists. A zero timer on the UI thread
// notes each return to the event loop: the longest gap between two is the longest the UI went without answering. The
// resident size is read before the write, at its peak and once the burst is in.

// CAF before Qt: Qt's keyword macros clash with CAF's names.
#include <caf/all.hpp>

#include "BenchLink.h"
#include "ViewBenchMain.h"
#include "FrameSender.h"
#include "PaintWatch.h"
#include "blotter/Repository.h"
#include "blotter/base/FrameTick.h"
#include "blotter/controller/shell/PopupNotifier.h"
#include "blotter/controller/shell/PrincipalController.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/OrdersModel.h"
#include "blotter/model/UserModel.h"
#include "blotter/utils/Notifier.h"
#include "module/protocolbuff/tcp/MessageUtilHV.h"
#include "bktstrategy.pb.h"
#include "blotter.pb.h"
#include "marketdata.pb.h"
#include "notification.pb.h"
#include "sessions.pb.h"
#include "routing.pb.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kUser = "ana";
constexpr int kBurst = 100000;

using Clock = std::chrono::steady_clock;
using bench::onUi;
using bench::waitUntil;

// Resident and peak resident of this process, in MB (/proc/self/status).
double statusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
    return -1;
}
// Starts the peak resident over from now (Linux: "5" to clear_refs).
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One kind of the broker's messages: the n-th of a burst, and whether the UI thread has taken
// the last one (read from the benchmark's thread).
struct Kind {
    const char* name;
    std::function<std::string(int)> frame;
    std::function<bool()> lastTaken;
    int count = kBurst;
    // Followed by one notice (kEnd), which the UI thread shows once it has taken what came before.
    bool ended = false;
    // Shown to the main window (its watch-list tabs and grids) instead of a bare window.
    bool mainWindow = false;
};

// The user's own account, named in the record the burst's account data is screened against.
constexpr const char* kOwnAccount = "CTA104";
const QString kEnd = QStringLiteral("fin de la ráfaga");

std::string account(int i) { return "CTA-" + std::to_string(i); }

template <typename T>
std::string encoded(const T& m) {
    auto frame = MessageUtilHV::serializeMessageByteBuffer(m);
    return frame ? std::move(*frame) : std::string();
}

bool noticeShown(const QString& text) {
    return Notifier::INSTANCE().pendingForUi() == 0 && Notifier::INSTANCE().recentMessages().contains(text);
}

bool ended() { return UserModel::instance().pendingForUi() == 0 && noticeShown(kEnd); }

constexpr int kBaskets = 10000;

// The watch-list kinds: a snapshot opens the burst, a new list "Fin" closes it. The window has
// taken the burst once its tab is there (answers are applied in arrival order).
constexpr int kAddRemove = 10000;
PrincipalController* mainWindow = nullptr;
const char* const kFinal = "Fin";

messages::Statistic statistic(const std::string& symbol, int i = 0) {
    messages::Statistic s;
    s.set_symbol(symbol);
    s.set_securityexchange(messages::BCS);
    s.set_settltype(messages::T2);
    s.set_securitytype(messages::CS);
    s.set_bidpx(100 + i);
    s.set_askpx(101 + i);
    s.set_bidqty(1000 + i);
    s.set_askqty(2000 + i);
    s.set_last(100.5 + i);
    return s;
}
// Two lists of fifteen instruments, about the size of the local server's snapshot.
const messages::PortfolioResponse& listsSnapshot() {
    static const messages::PortfolioResponse r = [] {
        messages::PortfolioResponse r;
        r.set_statusportfolio(messages::SNAPSHOT_PORTFOLIO);
        r.set_username(kUser);
        for (const char* name : {"Principal", "A"}) {
            auto* p = r.add_postfolio();
            p->set_id(name);
            p->set_nameportfolio(name);
            for (int i = 0; i < 15; ++i)
                *p->add_asset()->mutable_statistic() = statistic(std::string(name) + "-" + std::to_string(i), i);
        }
        return r;
    }();
    return r;
}
std::string listAnswer(messages::StatusPortfolio status, const std::string& list, const std::string& symbol = {}) {
    messages::PortfolioResponse r;
    r.set_statusportfolio(status);
    r.set_username(kUser);
    r.set_nameportfolio(list);
    if (!symbol.empty())
        *r.mutable_asset()->mutable_statistic() = statistic(symbol);
    return encoded(r);
}
// The n-th frame of a watch-list burst of `count`: the snapshot, `middle(n)`, the new list.
std::function<std::string(int)> listBurst(int count, std::function<std::string(int)> middle) {
    return [count, middle = std::move(middle)](int i) {
        if (i == 0)
            return encoded(listsSnapshot());
        if (i == count - 1)
            return listAnswer(messages::NEW_PORTFOLIO, kFinal);
        return middle(i);
    };
}
// Asked of the UI thread, behind what it has still to do.
bool finalListShown() {
    bool shown = false;
    onUi([&] { shown = mainWindow && mainWindow->findTabByText(QString::fromLatin1(kFinal)) >= 0; });
    return shown;
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all{
        {"notification",
         [](int i) {
             // About twenty bytes, as the broker's "Aviso 0…6" warnings.
             messages::Notification n;
             n.set_title("Aviso " + std::to_string(i % 7));
             n.set_message("n" + std::to_string(i));
             n.set_level(messages::WARN);
             return encoded(n);
         },
         [] { return noticeShown(QStringLiteral("n%1").arg(kBurst - 1)); }},
        {"news",
         [](int i) {
             messages::News n;
             n.set_lineoftext("titular " + std::to_string(i));
             n.set_texto("t");
             return encoded(n);
         },
         [] {
             // The list is copied under the model's lock: only once nothing waits for the UI.
             if (UserModel::instance().pendingForUi() != 0)
                 return false;
             const auto news = UserModel::instance().newsList();
             return !news.empty() && news.back().lineoftext() == "titular " + std::to_string(kBurst - 1) &&
                    noticeShown(QStringLiteral("titular %1\nt").arg(kBurst - 1));
         }},
        {"market_data_rejection",
         [](int i) {
             messages::Rejected r;
             r.set_text("r" + std::to_string(i));
             return encoded(r);
         },
         [] { return noticeShown(QStringLiteral("r%1").arg(kBurst - 1)); }},
        {"cancel_rejection",
         [](int i) {
             messages::OrderCancelReject r;
             r.set_text("c" + std::to_string(i));
             return encoded(r);
         },
         [] { return noticeShown(QStringLiteral("c%1").arg(kBurst - 1)); }},
        {"connect",
         [](int i) {
             messages::Connect c;
             c.set_text("c" + std::to_string(i));
             return encoded(c);
         },
         // The link's first Connect was taken by the first burst: the later ones are the same link's.
         [] { return ended(); }, kBurst, true},
        {"disconnect",
         [](int i) {
             messages::Disconnect d;
             d.set_text("d" + std::to_string(i));
             return encoded(d);
         },
         [] { return ended(); }, kBurst, true},
        {"balance_of_other_accounts",
         [](int i) {
             messages::Balance b;
             b.set_cuenta(i == kBurst - 1 ? std::string(kOwnAccount) : account(i));
             b.set_cartera(i);
             return encoded(b);
         },
         [] {
             const auto b = AccountModel::instance().balance(kOwnAccount);
             return ended() && b && b->cartera() == kBurst - 1;
         },
         kBurst, true},
        {"balance_of_the_own_account",
         [](int i) {
             messages::Balance b;
             b.set_cuenta(kOwnAccount);
             b.set_cartera(i);
             return encoded(b);
         },
         [] {
             const auto b = AccountModel::instance().balance(kOwnAccount);
             return ended() && b && b->cartera() == kBurst - 1;
         },
         kBurst, true},
        {"patrimonio_of_other_accounts",
         [](int i) {
             messages::Patrimonio p;
             p.set_cuenta(i == kBurst - 1 ? std::string(kOwnAccount) : account(i));
             p.mutable_caja()->set_values(i);
             return encoded(p);
         },
         [] {
             const auto p = AccountModel::instance().patrimonio(kOwnAccount, 0);
             return ended() && p && p->caja().values() == kBurst - 1;
         },
         kBurst, true},
        {"user_one_more_account",
         [](int i) {
             messages::User u;
             u.set_username(kUser);
             u.add_account(kOwnAccount);
             u.add_account(account(i));
             return encoded(u);
         },
         [] {
             const auto u = UserModel::instance().user();
             return ended() && u && u->account_size() == 2 && u->account(1) == account(kBurst - 1);
         },
         kBurst, true},
        {"portfolio_new_lists",
         [](int i) {
             messages::PortfolioResponse r;
             r.set_statusportfolio(messages::NEW_PORTFOLIO);
             r.set_username(kUser);
             r.set_nameportfolio("L" + std::to_string(i));
             return encoded(r);
         },
         // The lists beyond the bound are refused: the newest kept is one of those let in.
         [] { return ended() && MarketModel::instance().lastPortfolioResponse().has_value(); }, kBurst, true},
        {"snapshot_basket_new",
         [](int i) {
             messages::SnapshotBasket b;
             b.mutable_basket()->set_basketid("B" + std::to_string(i));
             b.mutable_basket()->set_account(kOwnAccount);
             return encoded(b);
         },
         [] { return ended() && OrdersModel::instance().basketIds().size() == OrdersModel::kBasketsKept; }, kBaskets,
         true},
        {"trade_general_new_ids",
         [](int i) {
             messages::TradeGeneral t;
             t.set_idgenerico("T" + std::to_string(i));
             t.set_symbol("SQM-B");
             t.set_price(1000);
             t.set_qty(1);
             return encoded(t);
         },
         [] { return ended() && MarketModel::instance().tradeGeneralesCount() > 0; }, kBurst, true},
        // What changes nothing the main window shows.
        {"portfolio_update_asset",
         listBurst(kBurst, [](int) { return listAnswer(messages::UPDATE_ASSET, "A", "A-3"); }),
         [] { return ended() && finalListShown(); }, kBurst, true, true},
        {"portfolio_add_and_remove_by_turns",
         listBurst(
             kAddRemove,
             [](int i) { return listAnswer(i % 2 == 1 ? messages::ADD_ASSET : messages::REMOVE_ASSET, "A", "CHILE"); }),
         [] { return ended() && finalListShown(); }, kAddRemove, true, true},
        {"portfolio_same_snapshot_again", listBurst(kBurst, [](int) { return encoded(listsSnapshot()); }),
         [] { return ended() && finalListShown(); }, kBurst, true, true},
    };
    return all;
}

// The UI thread's returns to its event loop, noted by a zero timer. UI thread only while it runs.
struct LoopWatch {
    std::vector<std::int64_t> ticksNs;
    std::unique_ptr<QTimer> timer;

    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    void start() {
        ticksNs.clear();
        ticksNs.reserve(1 << 20);
        timer = std::make_unique<QTimer>();
        timer->setInterval(0);
        QObject::connect(timer.get(), &QTimer::timeout, [this] { ticksNs.push_back(now()); });
        timer->start();
        ticksNs.push_back(now());
    }
    // The longest gap between successive returns, in ms.
    double stop() {
        timer.reset();
        std::int64_t longest = 0;
        for (std::size_t i = 1; i < ticksNs.size(); ++i)
            longest = std::max(longest, ticksNs[i] - ticksNs[i - 1]);
        return static_cast<double>(longest) / 1e6;
    }
};

void BM_BrokerBurst(benchmark::State& state) {
    const Kind& kind = kinds().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(kind.name);
    BenchSession<> link(kUser, kKey, false, "cl.nq.blotter.bench.BrokerBurst");
    if (!waitUntil([&] { return link.opened(); }, std::chrono::seconds(60))) {
        state.SkipWithError("the link did not open");
        return;
    }
    std::vector<std::string> frames;
    frames.reserve(static_cast<std::size_t>(kind.count) + 1);
    for (int i = 0; i < kind.count; ++i)
        frames.push_back(kind.frame(i));
    if (kind.ended) {
        messages::Notification end;
        end.set_title("Aviso");
        end.set_message(kEnd.toStdString());
        end.set_level(messages::WARN);
        frames.push_back(encoded(end));
    }
    const auto wire = std::make_shared<const FrameSender::Wire>(link.sender->wireOf(frames));
    frames.clear();
    frames.shrink_to_fit();

    // The main window's strip, shown, as the notices reach it in the terminal.
    std::unique_ptr<QMainWindow> stage;
    std::shared_ptr<PopupNotifier> presenter;
    onUi([&] {
        Notifier::INSTANCE().resetForTests();
        presenter = PopupNotifier::install();
        stage = std::make_unique<QMainWindow>();
        stage->setCentralWidget(new QLabel(QStringLiteral("escritorio")));
        stage->resize(1200, 700);
        stage->show();
        Notifier::INSTANCE().setStage(stage.get());
    });

    double longest = 0, before = 0, peak = 0, after = 0, takenMs = 0;
    int notices = 0;
    bool missed = false;
    LoopWatch watch;
    for (auto _ : state) {
        onUi([&] {
            presenter->clear();
            Notifier::INSTANCE().resetForTests();
            UserModel::instance().resetForTests();
            AccountModel::instance().resetForTests();
            OrdersModel::instance().resetForTests();
            MarketModel::instance().resetForTests();
            // The user's record, as the login left it: the account data is screened against it.
            messages::User record;
            record.set_username(kUser);
            record.add_account(kOwnAccount);
            UserModel::instance().keepUser(record);
            // A fresh main window for each burst: its lists start from the burst's snapshot. Its
            // answers wait for display frames, paced as the terminal paces them.
            if (kind.mainWindow) {
                FrameTick::setInterval(std::chrono::microseconds(16'667));
                mainWindow = new PrincipalController();
                stage->setCentralWidget(mainWindow);
            }
        });
        before = std::max(before, statusMb("VmRSS"));
        resetPeak();
        onUi([&] { watch.start(); });
        const auto startNs = LoopWatch::now();
        link.sender->stream(wire);
        missed = !waitUntil([&] { return link.sender->done() && kind.lastTaken(); }, std::chrono::seconds(120));
        takenMs = std::max(takenMs, static_cast<double>(LoopWatch::now() - startNs) / 1e6);
        // A little longer, for the fades and paints the burst set going.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        double gap = 0;
        onUi([&] {
            gap = watch.stop();
            notices = presenter->noticeCount();
            if (mainWindow) {
                stage->setCentralWidget(new QLabel(QStringLiteral("escritorio")));
                mainWindow = nullptr;
                FrameTick::setInterval(std::chrono::microseconds(0));
            }
        });
        if (missed) {
            state.SkipWithError("the burst's last message was not taken");
            break;
        }
        longest = std::max(longest, gap);
        peak = std::max(peak, statusMb("VmHWM"));
        after = std::max(after, statusMb("VmRSS"));
    }
    // The presenter and the window are the UI thread's objects: they go there.
    onUi([&] {
        presenter->clear();
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
        UserModel::instance().resetForTests();
        presenter.reset();
        stage.reset();
    });
    if (missed)
        return;
    // The worst iteration of each figure.
    state.counters["longest_stall_ms"] = longest;
    state.counters["all_taken_ms"] = takenMs;
    state.counters["rss_before_mb"] = before;
    state.counters["rss_peak_mb"] = peak;
    state.counters["rss_after_mb"] = after;
    state.counters["notices_kept"] = notices;
    state.counters["messages"] = kind.count;
    state.counters["load_1m"] = bench::loadAverage();
}
BENCHMARK(BM_BrokerBurst)->DenseRange(0, 15)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::offscreenBenchMain(argc, argv); }
