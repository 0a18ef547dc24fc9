/*
 * Keeps the watch lists and turns each portfolio answer into a Result that says what changed. An
 * answer newer than those applied goes through applyInOrder to the handler of its kind; a late one
 * takes its place in answers_, from which replay works out one snapshot that applySnapshot
 * reconciles with the lists. lists_ holds the tabs with their rows, and names_ gives the key of
 * the list last given a name, so the two must change together. snapshotSeq_ and lastSeq_ decide
 * whether an answer is dropped, applied at once or replayed.
 */
#include "blotter/service/WatchLists.h"

#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/model/ArrivalOrder.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

#include <algorithm>
#include <set>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.service.WatchLists");
    return logger;
}

// Collects instruments once each, by topic, in the order met: a snapshot lists hundreds, and
// looking each one up among those before it made applying it quadratic.
template <typename T>
class Once {
public:
    // Holds the output vector by reference, so the vector must outlive it; items already in the
    // vector are not known to seen_.
    explicit Once(std::vector<T>& out) : out_(out) {}
    // insert tells whether the topic was new, so one lookup both tests and records it: for topics
    // A, B, A the output gets A and B, with the item of the first A.
    void push(const std::string& topic, const T& item) {
        if (seen_.insert(topic).second)
            out_.push_back(item);
    }

private:
    std::vector<T>& out_;
    std::set<std::string> seen_;
};

}  // namespace

std::string WatchLists::topicOf(const messages::Statistic& statistic) { return TopicGenerator::getTopicMKD(statistic); }

const WatchLists::List* WatchLists::find(int key) const {
    for (const auto& list : lists_)
        if (list.key == key)
            return &list;
    return nullptr;
}

// The const_cast is sound because this method is not const, so lists_ is modifiable here. The
// pointer holds only until a list is added or erased.
WatchLists::List* WatchLists::findList(int key) { return const_cast<List*>(std::as_const(*this).find(key)); }

std::optional<int> WatchLists::byName(const std::string& name) const {
    const auto it = names_.find(name);
    return it == names_.end() ? std::nullopt : std::optional<int>(it->second);
}

// Compares the titles rather than names_, which has one key per name; "+" counts as taken whether
// or not lists_ holds it.
bool WatchLists::isNameTaken(const std::string& name) const {
    if (name == kPlus)
        return true;
    return std::any_of(lists_.begin(), lists_.end(), [&](const List& l) { return l.name == name; });
}

bool WatchLists::listsTopic(const std::string& topic) const {
    for (const auto& list : lists_)
        for (const auto& row : list.rows)
            if (row.topic == topic)
                return true;
    return false;
}

// Returns false, with the list and `added` untouched, when the topic is already listed. `added` is
// null for a new list, whose rows reach the window with the list itself.
bool WatchLists::addRow(List& list, const messages::Statistic& statistic, std::vector<Row>* added) {
    Row row{topicOf(statistic), statistic};
    // A grid shows an instrument once.
    if (std::find(list.rows.begin(), list.rows.end(), row) != list.rows.end())
        return false;
    list.rows.push_back(row);
    if (added)
        added->push_back(std::move(row));
    return true;
}

// Erases the matching lists and the names that point to them, so byName gives no key that findList
// cannot find. The topics returned may repeat or still be listed elsewhere; leaveFloating filters
// them.
template <typename Match>
std::vector<std::string> WatchLists::removeWhere(Result& result, Match match) {
    std::vector<std::string> topics;
    for (auto it = lists_.begin(); it != lists_.end();) {
        if (!match(*it)) {
            ++it;
            continue;
        }
        const int key = it->key;
        for (const auto& row : it->rows)
            topics.push_back(row.topic);
        result.removed.push_back(key);
        for (auto n = names_.begin(); n != names_.end();)
            n = n->second == key ? names_.erase(n) : std::next(n);
        it = lists_.erase(it);
    }
    return topics;
}

// Must run after lists_ has its new state, because listsTopic judges by the rows present now;
// called earlier, it would find the very rows about to go.
void WatchLists::leaveFloating(Result& result, const std::vector<std::string>& topics) const {
    // The floating copy shows every list's instruments: one still listed somewhere stays.
    for (const auto& topic : topics)
        if (!listsTopic(topic) && std::find(result.floatingRemoved.begin(), result.floatingRemoved.end(), topic) ==
                                      result.floatingRemoved.end())
            result.floatingRemoved.push_back(topic);
}

// "Principal" wins wherever it stands in tab order; without it the first list not titled "+" is
// taken, and none when there is no such list.
std::optional<int> WatchLists::principalOrFirst() const {
    for (const auto& list : lists_)
        if (list.name == kPrincipal)
            return list.key;
    for (const auto& list : lists_)
        if (list.name != kPlus)
            return list.key;
    return std::nullopt;
}

WatchLists::Result WatchLists::apply(const messages::PortfolioResponse& response, std::uint64_t seq, Late late) {
    const auto status = response.statusportfolio();
    const bool snapshot = status == messages::SNAPSHOT_PORTFOLIO;
    // The other kinds change no list: nothing of them is kept.
    if (!snapshot && status != messages::NEW_PORTFOLIO && status != messages::ADD_ASSET &&
        status != messages::REMOVE_ASSET && status != messages::DELETE_PORTFOLIO)
        return {};
    // An unnumbered answer has no place in the arrival order, so it skips the checks below. The
    // standing snapshot is forgotten, since the lists may no longer match it.
    if (seq == 0) {
        standingSnapshot_.clear();
        return applyInOrder(response);
    }
    // The last snapshot already holds what was sent before it; an answer is applied once.
    const auto same = std::lower_bound(answers_.begin(), answers_.end(), seq,
                                       [](const auto& a, std::uint64_t s) { return a.first < s; });
    // With snapshotSeq_ at 10 and answers 10 and 12 kept, numbers 9, 10 and 12 end here, while 11
    // goes on to be put between the two.
    if (seq <= snapshotSeq_ || (same != answers_.end() && same->first == seq))
        return {};
    // Filled only for a snapshot newer than everything applied. Otherwise it stays empty, and
    // moving it into standingSnapshot_ below records that the lists no longer stand as one
    // snapshot.
    std::string bytes;
    if (snapshot && seq > lastSeq_) {
        bytes = response.SerializeAsString();
        if (!standingSnapshot_.empty() && bytes == standingSnapshot_) {
            // The lists already stand as it says: only its number is taken.
            answers_.clear();
            // The repeated snapshot still becomes the base for replays, so an older answer handled
            // after it is dropped.
            answers_.emplace_back(seq, response);
            snapshotSeq_ = lastSeq_ = seq;
            return {};
        }
    }
    if (snapshot) {
        // A snapshot replaces what arrived before it but not what arrived after: with 18, 20 and
        // 22 kept, snapshot 21 drops 18 and 20 and leaves 22 to be replayed on top of it.
        std::erase_if(answers_, [seq](const auto& a) { return a.first < seq; });
        snapshotSeq_ = seq;
    }
    arrival::insert(answers_, seq, {response});
    foldOldest();
    // Nothing kept comes after this answer, so its change can go straight onto the lists. If older
    // answers still wait, settle() later replays them with this one in its place.
    if (seq > lastSeq_) {
        lastSeq_ = seq;
        standingSnapshot_ = std::move(bytes);
        return applyInOrder(response);
    }
    // Handled after a newer answer: the lists as every answer in arrival order makes them.
    standingSnapshot_.clear();
    if (late == Late::AtSettle)
        return waitForSettle(snapshot);
    Result result = applySnapshot(replay(answers_));
    // applySnapshot chooses the "Principal" list whenever there is one; that choice is dropped
    // unless the late answer was itself a snapshot.
    if (!snapshot) {
        result.selected.reset();
        result.firstRowChosen.reset();
    }
    return result;
}

// Changes no list: the answer is already in answers_, and the flags tell settle() that a replay is
// due. settleSnapshot_ stays set once raised, so a snapshot followed by a late added asset still
// counts.
WatchLists::Result WatchLists::waitForSettle(bool snapshot) {
    settleDue_ = true;
    settleSnapshot_ = settleSnapshot_ || snapshot;
    Result waiting;
    waiting.waits = true;
    return waiting;
}

WatchLists::Result WatchLists::settle() {
    // exchange reads and lowers the flag in one step, so a second call with nothing new waiting
    // returns an empty result.
    if (!std::exchange(settleDue_, false))
        return {};
    Result result = applySnapshot(replay(answers_));
    if (!std::exchange(settleSnapshot_, false)) {
        result.selected.reset();
        result.firstRowChosen.reset();
    }
    return result;
}

// Runs after the new answer is inserted, so that one counts too. With 2049 kept, the first 1024
// become one snapshot and 1025 stay, which leaves 1026.
void WatchLists::foldOldest() {
    if (answers_.size() <= kAnswersKept)
        return;
    // An answer handled after a thousand newer ones is taken as in them.
    const auto half = static_cast<std::ptrdiff_t>(answers_.size() / 2);
    std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>> head(
        std::make_move_iterator(answers_.begin()), std::make_move_iterator(answers_.begin() + half));
    // Read from head, as the elements still in answers_ have been moved from.
    const std::uint64_t at = head.back().first;
    answers_.erase(answers_.begin(), answers_.begin() + half);
    answers_.insert(answers_.begin(), {at, replay(head)});
    // Answers up to the last folded number can no longer be put in their place, so apply must drop
    // them from now on.
    snapshotSeq_ = std::max(snapshotSeq_, at);
}

namespace {

// A portfolio being worked out, with the topic of each of its assets, worked out once.
struct Worked {
    messages::Portfolio portfolio;
    std::vector<std::string> topics;
};

// An asset without a symbol gets a topic as well, so that topics[i] belongs to asset i throughout.
Worked worked(const messages::Portfolio& portfolio) {
    Worked w{portfolio, {}};
    w.topics.reserve(static_cast<std::size_t>(portfolio.asset_size()));
    for (const auto& asset : portfolio.asset())
        w.topics.push_back(WatchLists::topicOf(asset.statistic()));
    return w;
}

// The portfolio an answer naming `name` acts on: the last one given that name.
Worked* named(std::vector<Worked>& lists, const std::string& name) {
    // Searched backwards so that the later of two portfolios with one name is found, in line with
    // names_. The pointer is into the vector and must not be used after the vector changes.
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        if (it->portfolio.nameportfolio() == name)
            return &*it;
    return nullptr;
}

// The asset of an answer joins its portfolio once, as a tab shows an instrument once.
void addAsset(std::vector<Worked>& lists, const messages::PortfolioResponse& r) {
    const auto& statistic = r.asset().statistic();
    // An asset without a symbol, or one naming an unknown portfolio, is ignored.
    Worked* list = statistic.symbol().empty() ? nullptr : named(lists, r.nameportfolio());
    if (!list)
        return;
    std::string topic = WatchLists::topicOf(statistic);
    if (std::find(list->topics.begin(), list->topics.end(), topic) != list->topics.end())
        return;
    *list->portfolio.add_asset() = r.asset();
    // Asset and topic are appended together to keep their indexes equal, which the removal in
    // replay relies on.
    list->topics.push_back(std::move(topic));
}

}  // namespace

// Uses no member state, so foldOldest can run it on part of the answers. The output is itself a
// snapshot and can therefore stand first in a later replay.
messages::PortfolioResponse WatchLists::replay(
    const std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>>& answers) {
    // The same steps as the answers' own, on the portfolios instead of the tabs.
    std::vector<Worked> portfolios;
    for (const auto& [seq, r] : answers) {
        const std::string& name = r.nameportfolio();
        switch (r.statusportfolio()) {
        case messages::SNAPSHOT_PORTFOLIO:
            portfolios.clear();
            for (const auto& portfolio : r.postfolio())
                portfolios.push_back(worked(portfolio));
            // The answer's own asset can join only once the portfolios it may name are in place.
            addAsset(portfolios, r);
            break;
        case messages::NEW_PORTFOLIO:
            // A repeated name makes no second portfolio. Id and name are both set to it, as in
            // applyNew, so that applySnapshot finds the same tab again.
            if (!named(portfolios, name)) {
                Worked w;
                w.portfolio.set_id(name);
                w.portfolio.set_nameportfolio(name);
                portfolios.push_back(std::move(w));
            }
            break;
        case messages::ADD_ASSET:
            addAsset(portfolios, r);
            break;
        case messages::REMOVE_ASSET:
            if (Worked* w = named(portfolios, name)) {
                const auto at = std::find(w->topics.begin(), w->topics.end(), topicOf(r.asset().statistic()));
                if (at != w->topics.end()) {
                    // The position found among the topics is also the asset's index: a match at 2
                    // deletes asset 2, and erasing topic 2 as well keeps the rest aligned.
                    w->portfolio.mutable_asset()->DeleteSubrange(static_cast<int>(at - w->topics.begin()), 1);
                    w->topics.erase(at);
                }
            }
            break;
        case messages::DELETE_PORTFOLIO: {
            // Told apart by address in the loop, so the vector must stay as it is until the loop
            // ends. With an empty name only this portfolio goes, and others with an empty id or
            // name stay.
            const Worked* own = named(portfolios, name);
            std::vector<Worked> kept;
            for (auto& w : portfolios)
                if (&w != own && (name.empty() || (w.portfolio.id() != name && w.portfolio.nameportfolio() != name)))
                    kept.push_back(std::move(w));
            portfolios = std::move(kept);
            break;
        }
        default:
            break;
        }
    }
    messages::PortfolioResponse out;
    out.set_statusportfolio(messages::SNAPSHOT_PORTFOLIO);
    for (auto& w : portfolios)
        *out.add_postfolio() = std::move(w.portfolio);
    return out;
}

// Does no numbering: the caller has already found the answer to be unnumbered or the newest.
WatchLists::Result WatchLists::applyInOrder(const messages::PortfolioResponse& response) {
    switch (response.statusportfolio()) {
    case messages::SNAPSHOT_PORTFOLIO:
        return applySnapshot(response);
    case messages::NEW_PORTFOLIO:
        return applyNew(response);
    case messages::ADD_ASSET:
        return applyAddAsset(response);
    case messages::REMOVE_ASSET:
        return applyRemoveAsset(response);
    case messages::DELETE_PORTFOLIO:
        return applyDelete(response);
    default:
        return {};
    }
}

WatchLists::Result WatchLists::clearRows(std::uint64_t arrivedUpTo) {
    standingSnapshot_.clear();
    // What waited is of the dropped link: the empty lists stand for it.
    settleDue_ = settleSnapshot_ = false;
    Result result;
    std::vector<std::string> gone;
    for (auto& list : lists_) {
        for (const auto& row : list.rows)
            gone.push_back(row.topic);
        list.rows.clear();
        // The kept entry carries no rows, as the change beside it tells the grid to clear them.
        result.kept.push_back(List{list.key, list.id, list.name, {}});
        RowChanges change;
        change.key = list.key;
        change.cleared = true;
        result.rows.push_back(std::move(change));
    }
    // Every list is empty by now, so each topic collected is reported once as gone from the
    // floating copy.
    leaveFloating(result, gone);
    // The empty lists stand as the snapshot an answer handled late is worked out from, so
    // that no answer numbered before the drop brings its rows back.
    answers_.clear();
    // With lastSeq_ at 40 and 43 read from the dropped link, the base is numbered 43, and answers
    // 41 to 43 handled later are dropped by apply.
    const std::uint64_t upTo = std::max(lastSeq_, arrivedUpTo);
    // When both numbers are 0 no numbered answer needs to be shut out, and no base is recorded.
    if (upTo > 0) {
        messages::PortfolioResponse empty;
        empty.set_statusportfolio(messages::SNAPSHOT_PORTFOLIO);
        for (const auto& list : lists_) {
            auto* portfolio = empty.add_postfolio();
            portfolio->set_id(list.id);
            portfolio->set_nameportfolio(list.name);
        }
        answers_.emplace_back(upTo, std::move(empty));
        snapshotSeq_ = upTo;
        lastSeq_ = upTo;
    }
    return result;
}

// Gives each portfolio a list, matched or new, then removes the lists left over, and only then
// fills in the tabs and rows of the result, so that the copies made there are final.
WatchLists::Result WatchLists::applySnapshot(const messages::PortfolioResponse& response) {
    Result result;
    // A claimed list cannot be matched again, so two portfolios with the same id or name get a
    // list each.
    std::set<int> claimed;
    std::vector<int> fresh;
    std::map<int, RowChanges> changes;
    std::vector<std::string> gone;
    Once<messages::Statistic> books(result.books), subscribe(result.subscribe);
    Once<Row> floating(result.floatingAdded);

    for (const auto& portfolio : response.postfolio()) {
        const std::string& name = portfolio.nameportfolio();
        const std::string& id = portfolio.id();
        // The same portfolio again (by id, else by its exact name) keeps its tab.
        List* list = nullptr;
        // Ids are tried on all lists before any name: with lists 7 "A" and 8 "B", a portfolio with
        // id 8 now named "A" takes the second list and renames it. An empty id matches nothing
        // here.
        for (auto& candidate : lists_)
            if (!id.empty() && !claimed.count(candidate.key) && candidate.id == id) {
                list = &candidate;
                break;
            }
        if (!list)
            for (auto& candidate : lists_)
                if (!claimed.count(candidate.key) && candidate.name == name) {
                    list = &candidate;
                    break;
                }
        std::vector<Row>* added = nullptr;
        if (list) {
            for (const auto& row : list->rows)
                gone.push_back(row.topic);
            // Rows are refilled from scratch so that they follow the snapshot's order; the old
            // topics wait in gone until it is known which are listed again.
            list->rows.clear();
            if (list->name != name) {
                const auto old = names_.find(list->name);
                // An earlier portfolio in this loop may have taken the old name already. If list 1
                // was just renamed "A" and list 2 changes from "A" to "B", the entry for "A"
                // belongs to list 1 and must stay.
                if (old != names_.end() && old->second == list->key)
                    names_.erase(old);
            }
            list->name = name;
            list->id = id;
            RowChanges& change = changes[list->key];
            change.key = list->key;
            change.cleared = true;
            added = &change.added;
        } else {
            lists_.push_back(List{nextKey_++, id, name, {}});
            // Taken after push_back, which may move the lists in memory. `added` stays null, as a
            // new list is reported whole.
            list = &lists_.back();
            fresh.push_back(list->key);
        }
        claimed.insert(list->key);
        names_[name] = list->key;
        for (const auto& asset : portfolio.asset()) {
            const auto& statistic = asset.statistic();
            if (statistic.symbol().empty()) {
                BLOG_WARN(log(), "Activo sin instrumento en el portafolio {}: se omite", LogText::escaped(name));
                continue;
            }
            const std::string topic = topicOf(statistic);
            books.push(topic, statistic);
            addRow(*list, statistic, added);
            floating.push(topic, Row{topic, statistic});
            subscribe.push(topic, statistic);
        }
    }
    // The snapshot lists every portfolio of the user: lists it no longer names go.
    const auto removedTopics = removeWhere(result, [&](const List& l) { return !claimed.count(l.key); });
    gone.insert(gone.end(), removedTopics.begin(), removedTopics.end());

    // The answer's own asset, when it names a list shown.
    const auto& own = response.asset().statistic();
    // Looked up after the removal above, so the key is of a list that still exists.
    if (const auto key = byName(response.nameportfolio()); key && !own.symbol().empty()) {
        const std::string topic = topicOf(own);
        books.push(topic, own);
        // No entry means the list is new; it is copied into result.added further down, with this
        // row in it.
        const auto change = changes.find(*key);
        addRow(*findList(*key), own, change == changes.end() ? nullptr : &change->second.added);
        subscribe.push(topic, own);
    }
    leaveFloating(result, gone);

    for (const auto& list : lists_) {
        if (std::find(fresh.begin(), fresh.end(), list.key) != fresh.end()) {
            result.added.push_back(list);
        } else {
            result.kept.push_back(List{list.key, list.id, list.name, {}});
            // The lists left here are either new or matched, and a matched one got its entry in
            // changes when its rows were cleared.
            result.rows.push_back(changes[list.key]);
        }
    }
    // Without a list of that name both stay unset, and the result asks for no move of the
    // selection.
    if (const auto principal = byName(kPrincipal)) {
        result.selected = principal;
        result.firstRowChosen = principal;
    }
    return result;
}

WatchLists::Result WatchLists::applyNew(const messages::PortfolioResponse& response) {
    Result result;
    const std::string& name = response.nameportfolio();
    // The same answer twice (two client actors) shows one tab.
    if (const auto existing = byName(name)) {
        result.selected = existing;
        return result;
    }
    // The name stands in for the id until a snapshot brings the portfolio's own; applySnapshot can
    // then still match the tab by name and store the real id.
    lists_.push_back(List{nextKey_++, name, name, {}});
    names_[name] = lists_.back().key;
    result.added.push_back(lists_.back());
    result.selected = lists_.back().key;
    return result;
}

WatchLists::Result WatchLists::applyAddAsset(const messages::PortfolioResponse& response) {
    Result result;
    const auto& statistic = response.asset().statistic();
    if (statistic.symbol().empty())
        return result;
    // The instrument gets its book even when its list is not shown.
    result.books.push_back(statistic);
    const auto key = byName(response.nameportfolio());
    if (!key)
        return result;
    RowChanges change{*key, false, {}, {}};
    // When the instrument is already listed, `added` stays empty, but the floating row and the
    // subscription are still returned.
    addRow(*findList(*key), statistic, &change.added);
    result.rows.push_back(std::move(change));
    result.floatingAdded.push_back(Row{topicOf(statistic), statistic});
    result.subscribe.push_back(statistic);
    return result;
}

WatchLists::Result WatchLists::applyRemoveAsset(const messages::PortfolioResponse& response) {
    Result result;
    const auto key = byName(response.nameportfolio());
    if (!key)
        return result;
    const std::string topic = topicOf(response.asset().statistic());
    List* list = findList(*key);
    // Rows compare by topic alone, so an empty statistic is enough to search with.
    const auto row = std::find(list->rows.begin(), list->rows.end(), Row{topic, {}});
    if (row == list->rows.end())
        return result;
    list->rows.erase(row);
    result.rows.push_back(RowChanges{*key, false, {topic}, {}});
    // The instrument's book and subscription stay: other screens may show it.
    leaveFloating(result, {topic});
    return result;
}

WatchLists::Result WatchLists::applyDelete(const messages::PortfolioResponse& response) {
    Result result;
    const std::string& name = response.nameportfolio();
    // Read before the name is erased. It lets an empty name remove the one list it maps to, while
    // the text comparison below skips empty names so that other lists without an id are not swept
    // away.
    std::optional<int> own = byName(name);
    names_.erase(name);
    const auto topics = removeWhere(result, [&](const List& l) {
        return (own && l.key == *own) || (!name.empty() && (l.id == name || l.name == name));
    });
    leaveFloating(result, topics);
    result.plusLast = true;
    result.selected = principalOrFirst();
    return result;
}

WatchLists::Result WatchLists::remove(const std::optional<std::string>& id, const std::optional<std::string>& title) {
    standingSnapshot_.clear();
    // Kept with the answers, after every one applied so far, so that working the lists out
    // again does not bring the tab back.
    for (const auto& text : {id, title})
        if (lastSeq_ != 0 && text && !text->empty()) {
            // Stored under lastSeq_, so a snapshot with a higher number discards it along with the
            // older answers. While lastSeq_ is 0, answers_ holds nothing that could bring the tab
            // back.
            messages::PortfolioResponse removal;
            removal.set_statusportfolio(messages::DELETE_PORTFOLIO);
            removal.set_nameportfolio(*text);
            arrival::insert(answers_, lastSeq_, {removal});
        }
    Result result;
    // Each text is compared with its own field, whereas applyDelete tries its one name on both id
    // and title.
    const auto topics = removeWhere(result, [&](const List& l) {
        return (id && !id->empty() && l.id == *id) || (title && !title->empty() && l.name == *title);
    });
    leaveFloating(result, topics);
    result.plusLast = true;
    result.selected = principalOrFirst();
    return result;
}
