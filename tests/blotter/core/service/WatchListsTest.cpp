// The watch lists and what each portfolio answer changes in them, step by step.
#include "blotter/core/model/ModelTestSupport.h"
#include "blotter/service/WatchLists.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;
using Symbols = std::set<std::string>;

messages::Statistic statistic(const std::string& symbol) { return modeltest::statisticOf(symbol); }

// Adds one asset per symbol in the order given and keeps repeats, which the test of repeated
// instruments needs.
messages::Portfolio portfolio(const std::string& id, const std::string& name, const std::vector<std::string>& symbols) {
    messages::Portfolio p;
    p.set_id(id);
    p.set_nameportfolio(name);
    for (const auto& s : symbols)
        *p.add_asset()->mutable_statistic() = statistic(s);
    return p;
}

// Besides its portfolios, a snapshot can carry one asset of its own, meant for the list called
// name. With an empty symbol that asset is left unset.
messages::PortfolioResponse snapshot(const std::vector<messages::Portfolio>& portfolios, const std::string& name = {},
                                     const std::string& symbol = {}) {
    messages::PortfolioResponse r;
    r.set_statusportfolio(messages::SNAPSHOT_PORTFOLIO);
    for (const auto& p : portfolios)
        *r.add_postfolio() = p;
    r.set_nameportfolio(name);
    if (!symbol.empty())
        *r.mutable_asset()->mutable_statistic() = statistic(symbol);
    return r;
}

// The symbol is optional so that an answer with no asset differs from one whose asset has an empty
// symbol. ADD_ASSET with "" tests the second.
messages::PortfolioResponse answer(messages::StatusPortfolio status, const std::string& name,
                                   const std::optional<std::string>& symbol = std::nullopt) {
    messages::PortfolioResponse r;
    r.set_statusportfolio(status);
    r.set_nameportfolio(name);
    if (symbol)
        *r.mutable_asset()->mutable_statistic() = statistic(*symbol);
    return r;
}

// "name:SYM,SYM" for each list, in order.
Names describe(const WatchLists& lists) {
    // A list without rows still appears, as its name and a colon, so "X:" means an empty tab and
    // not a missing one.
    Names out;
    for (const auto& list : lists.lists()) {
        std::string text = list.name + ":";
        for (std::size_t i = 0; i < list.rows.size(); ++i)
            text += (i ? "," : "") + list.rows[i].statistic.symbol();
        out.push_back(text);
    }
    return out;
}

// A set drops order and repeats, so tests that care about either compare vectors or sizes as well.
Symbols symbolsOf(const std::vector<messages::Statistic>& statistics) {
    Symbols out;
    for (const auto& s : statistics)
        out.insert(s.symbol());
    return out;
}

// Each step's expectations; the tab names are read before (removed) or after (the rest) the step.
struct Step {
    const char* what;
    messages::PortfolioResponse response;
    Names lists;
    // The empty defaults here and below are expectations too: a field a step leaves out must come
    // back empty, it is not skipped.
    Names added = {};
    Names kept = {};
    Names removed = {};
    // A list missing from this map must report no row change. An empty text means a change was
    // reported that neither clears, adds nor removes, as when X is given SQM twice.
    std::map<std::string, std::string> rows = {};  // list -> "+SYM" / "-SYM" / "clear", joined by spaces
    Symbols books = {};
    Symbols subscribed = {};
    Symbols floatingAdded = {};
    Symbols floatingRemoved = {};
    // Empty when the answer must leave the selection alone.
    std::string selected = {};
    std::string firstRow = {};
    bool plusLast = false;
};

// All steps run on one WatchLists, so each starts from what the one before left. Adding, removing
// or moving a step changes what the later ones must expect.
TEST(WatchLists, AnswersFollowTheTabRules) {
    const auto first = snapshot({portfolio("1", "A", {"SQM"}), portfolio("2", "Principal", {"COPEC", "BSANTANDER"}),
                                 portfolio("3", "B", {"CHILE"})});
    // SQM shows the floating copy's rule. It stands in A and later also in X. Removing it from A
    // reports nothing for the floating copy, since X still keeps it; removing it from X then
    // reports SQM in floatingRemoved. CHILE likewise leaves when its only list, Bee, is deleted.
    const std::vector<Step> steps{
        {"snapshot",
         first,
         {"A:SQM", "Principal:COPEC,BSANTANDER", "B:CHILE"},
         {"A", "Principal", "B"},
         {},
         {},
         {},
         {"SQM", "COPEC", "BSANTANDER", "CHILE"},
         {"SQM", "COPEC", "BSANTANDER", "CHILE"},
         {"SQM", "COPEC", "BSANTANDER", "CHILE"},
         {},
         "Principal",
         "Principal"},
        {"the same snapshot again reuses the tabs, with its own asset in Principal",
         snapshot({portfolio("1", "A", {"SQM"}), portfolio("2", "Principal", {"COPEC", "BSANTANDER"}),
                   portfolio("3", "B", {"CHILE"})},
                  "Principal", "ENELAM"),
         {"A:SQM", "Principal:COPEC,BSANTANDER,ENELAM", "B:CHILE"},
         {},
         {"A", "Principal", "B"},
         {},
         {{"A", "clear +SQM"}, {"Principal", "clear +COPEC +BSANTANDER +ENELAM"}, {"B", "clear +CHILE"}},
         {"SQM", "COPEC", "BSANTANDER", "CHILE", "ENELAM"},
         {"SQM", "COPEC", "BSANTANDER", "CHILE", "ENELAM"},
         {"SQM", "COPEC", "BSANTANDER", "CHILE"},
         {},
         "Principal",
         "Principal"},
        {"a snapshot renames by id; an instrument no list keeps leaves the floating copy",
         snapshot({portfolio("1", "A", {"SQM"}), portfolio("2", "Principal", {"COPEC", "BSANTANDER"}),
                   portfolio("3", "Bee", {"CHILE"})}),
         {"A:SQM", "Principal:COPEC,BSANTANDER", "Bee:CHILE"},
         {},
         {"A", "Principal", "Bee"},
         {},
         {{"A", "clear +SQM"}, {"Principal", "clear +COPEC +BSANTANDER"}, {"Bee", "clear +CHILE"}},
         {"SQM", "COPEC", "BSANTANDER", "CHILE"},
         {"SQM", "COPEC", "BSANTANDER", "CHILE"},
         {"SQM", "COPEC", "BSANTANDER", "CHILE"},
         {"ENELAM"},
         "Principal",
         "Principal"},
        {"new portfolio",
         answer(messages::NEW_PORTFOLIO, "X"),
         {"A:SQM", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:"},
         {"X"},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         "X"},
        {"the same new portfolio twice only selects",
         answer(messages::NEW_PORTFOLIO, "X"),
         {"A:SQM", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:"},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         "X"},
        {"an asset joins its list",
         answer(messages::ADD_ASSET, "X", "SQM"),
         {"A:SQM", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:SQM"},
         {},
         {},
         {},
         {{"X", "+SQM"}},
         {"SQM"},
         {"SQM"},
         {"SQM"}},
        {"the same asset again: one row, subscribed again",
         answer(messages::ADD_ASSET, "X", "SQM"),
         {"A:SQM", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:SQM"},
         {},
         {},
         {},
         {{"X", ""}},
         {"SQM"},
         {"SQM"},
         {"SQM"}},
        {"an asset of a list not shown gets its book only",
         answer(messages::ADD_ASSET, "Nadie", "ENELAM"),
         {"A:SQM", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:SQM"},
         {},
         {},
         {},
         {},
         {"ENELAM"}},
        {"an asset without symbol changes nothing",
         answer(messages::ADD_ASSET, "X", ""),
         {"A:SQM", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:SQM"}},
        {"removing an asset another list keeps",
         answer(messages::REMOVE_ASSET, "A", "SQM"),
         {"A:", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:SQM"},
         {},
         {},
         {},
         {{"A", "-SQM"}}},
        {"removing an asset of a list not shown",
         answer(messages::REMOVE_ASSET, "Nadie", "CHILE"),
         {"A:", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:SQM"}},
        {"removing the last listing of an asset",
         answer(messages::REMOVE_ASSET, "X", "SQM"),
         {"A:", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:"},
         {},
         {},
         {},
         {{"X", "-SQM"}},
         {},
         {},
         {},
         {"SQM"}},
        {"unknown status",
         answer(messages::UPDATE_PORTFOLIO, "A"),
         {"A:", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:"}},
        {"undeclared status",
         answer(static_cast<messages::StatusPortfolio>(42), "A"),
         {"A:", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:"}},
        {"delete differs in case: nothing goes",
         answer(messages::DELETE_PORTFOLIO, "principal"),
         {"A:", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:"},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         "Principal",
         {},
         true},
        {"delete named like the plus tab",
         answer(messages::DELETE_PORTFOLIO, "+"),
         {"A:", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:"},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         "Principal",
         {},
         true},
        {"delete without a name",
         answer(messages::DELETE_PORTFOLIO, ""),
         {"A:", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:"},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         "Principal",
         {},
         true},
        {"delete by its old name after a rename: nothing goes",
         answer(messages::DELETE_PORTFOLIO, "B"),
         {"A:", "Principal:COPEC,BSANTANDER", "Bee:CHILE", "X:"},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         "Principal",
         {},
         true},
        {"delete one portfolio",
         answer(messages::DELETE_PORTFOLIO, "Bee"),
         {"A:", "Principal:COPEC,BSANTANDER", "X:"},
         {},
         {},
         {"Bee"},
         {},
         {},
         {},
         {},
         {"CHILE"},
         "Principal",
         {},
         true},
        {"a later snapshot keeps X by name and drops what it no longer lists",
         snapshot({portfolio("2", "Principal", {"COPEC"}), portfolio("9", "X", {"SQM"})}),
         {"Principal:COPEC", "X:SQM"},
         {},
         {"Principal", "X"},
         {"A"},
         {{"Principal", "clear +COPEC"}, {"X", "clear +SQM"}},
         {"COPEC", "SQM"},
         {"COPEC", "SQM"},
         {"COPEC", "SQM"},
         {"BSANTANDER"},
         "Principal",
         "Principal"},
        {"deleting Principal selects the first list",
         answer(messages::DELETE_PORTFOLIO, "Principal"),
         {"X:SQM"},
         {},
         {},
         {"Principal"},
         {},
         {},
         {},
         {},
         {"COPEC"},
         "X",
         {},
         true},
    };

    // X shows how a tab survives a change of id: it is created by an answer that gives only a
    // name, and the later snapshot lists it under id 9. The tab is found by name, so it is
    // reported as kept, not added.
    WatchLists lists;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Names by key before the step, because a removed list can no longer be found afterwards
        // and the result gives only its key.
        std::map<int, std::string> before;
        for (const auto& list : lists.lists())
            before[list.key] = list.name;
        const auto result = lists.apply(step.response);
        // Looks in the current lists first, so a renamed tab is reported under its new name: after
        // the rename, B's key reads as Bee. Only a list that is gone falls back to its earlier
        // name.
        auto nameOf = [&](int key) {
            const auto* list = lists.find(key);
            return list ? list->name : before[key];
        };

        EXPECT_EQ(describe(lists), step.lists);
        Names added, kept, removed;
        for (const auto& l : result.added)
            added.push_back(l.name);
        for (const auto& l : result.kept)
            kept.push_back(l.name);
        // at() throws for a key that was not shown before the step, so reporting the removal of an
        // unknown tab fails the test.
        for (int key : result.removed)
            removed.push_back(before.at(key));
        EXPECT_EQ(added, step.added);
        EXPECT_EQ(kept, step.kept);
        EXPECT_EQ(removed, step.removed);
        // An added tab comes with its rows, as the lists now hold them.
        for (const auto& l : result.added)
            EXPECT_EQ(l.rows.size(), lists.find(l.key)->rows.size()) << l.name;

        std::map<std::string, std::string> rows;
        // Writes each change as one text in a fixed order: clear, then removals, then additions. A
        // list refilled with two rows reads "clear +COPEC +BSANTANDER".
        for (const auto& change : result.rows) {
            std::string text = change.cleared ? "clear" : "";
            // Cutting the topic before its first "BCS" leaves the symbol. A test symbol containing
            // those letters would be cut short, and a topic without them would stay whole.
            for (const auto& topic : change.removed)
                text += (text.empty() ? "-" : " -") + topic.substr(0, topic.find("BCS"));
            for (const auto& row : change.added)
                text += (text.empty() ? "+" : " +") + row.statistic.symbol();
            // Keyed by name, so a second change for the same list would replace the first.
            rows[nameOf(change.key)] = text;
        }
        EXPECT_EQ(rows, step.rows);
        EXPECT_EQ(symbolsOf(result.books), step.books);
        EXPECT_EQ(symbolsOf(result.subscribe), step.subscribed);
        // The set above hides repeats; comparing the plain size shows that no instrument is
        // subscribed twice in one step.
        EXPECT_EQ(result.subscribe.size(), step.subscribed.size());  // once each
        Symbols floatingAdded, floatingRemoved;
        for (const auto& row : result.floatingAdded)
            floatingAdded.insert(row.statistic.symbol());
        for (const auto& topic : result.floatingRemoved)
            floatingRemoved.insert(topic.substr(0, topic.find("BCS")));
        EXPECT_EQ(floatingAdded, step.floatingAdded);
        EXPECT_EQ(floatingRemoved, step.floatingRemoved);
        // An unset optional and an empty name both become an empty text, which is how a step
        // writes that nothing is selected.
        EXPECT_EQ(result.selected ? nameOf(*result.selected) : std::string(), step.selected);
        EXPECT_EQ(result.firstRowChosen ? nameOf(*result.firstRowChosen) : std::string(), step.firstRow);
        EXPECT_EQ(result.plusLast, step.plusLast);

        // Every list shown answers to its name, and nothing else does.
        std::set<std::string> shown, named;
        for (const auto& list : lists.lists())
            shown.insert(list.name);
        // Checks the name index against the lists in both directions: each indexed key must exist
        // and carry that name, and together the names must equal those shown. A stale name left by
        // a rename or a deletion would fail here.
        for (const auto& [name, key] : lists.names()) {
            named.insert(name);
            ASSERT_NE(lists.find(key), nullptr) << name;
            EXPECT_EQ(lists.find(key)->name, name);
        }
        EXPECT_EQ(named, shown);
    }
}

// Tabs are identified by key, which must stay the same while ids, names and order change around
// it.
TEST(WatchLists, ASecondSnapshotKeepsEachTabByIdBeforeName) {
    WatchLists lists;
    lists.apply(snapshot({portfolio("1", "A", {}), portfolio("2", "B", {})}));
    const int a = lists.lists()[0].key;
    const int b = lists.lists()[1].key;
    // The names swapped: the ids decide which tab is which.
    const auto result = lists.apply(snapshot({portfolio("2", "A", {}), portfolio("1", "B", {})}));
    EXPECT_TRUE(result.added.empty());
    EXPECT_TRUE(result.removed.empty());
    ASSERT_EQ(lists.lists().size(), 2u);
    // The tab with id 1 began as A and is now B, and the one with id 2 went the other way.
    // Matching by name first would have left both names where they were.
    EXPECT_EQ(lists.find(a)->name, "B");
    EXPECT_EQ(lists.find(b)->name, "A");
    EXPECT_EQ(lists.byName("A"), b);
    // Without ids, a name claims the first tab of that name not yet claimed; a second one of
    // the same name gets a tab of its own.
    const auto again = lists.apply(snapshot({portfolio("", "A", {}), portfolio("", "A", {})}));
    // At this point b is the tab called A. The first nameless-id portfolio claims it, the second
    // finds no unclaimed A and gets a new tab, and a, called B, is in neither and goes.
    ASSERT_EQ(lists.lists().size(), 2u);
    EXPECT_EQ(lists.lists()[0].key, b);
    // The tab takes the snapshot's id even when that is empty, so its former id 2 no longer
    // identifies it.
    EXPECT_TRUE(lists.lists()[0].id.empty());
    ASSERT_EQ(again.added.size(), 1u);
    EXPECT_EQ(again.added[0].name, "A");
    EXPECT_EQ(again.removed, std::vector<int>{a});
    EXPECT_EQ(lists.byName("A"), again.added[0].key);  // the last one named answers
}

// What the window does for each instrument (its book, its subscription, the floating copy) it
// is told once, in the order the snapshot lists them, however many lists name it.
TEST(WatchLists, ASnapshotNamesEachInstrumentOnceInTheOrderMet) {
    WatchLists lists;
    // X comes twice in A and once in B, Y once in each. W is the snapshot's own asset, addressed
    // to A, and so is met last.
    const auto result =
        lists.apply(snapshot({portfolio("1", "A", {"X", "Y", "X"}), portfolio("2", "B", {"Y", "Z", "X"})}, "A", "W"));
    // Keeps order and repeats, unlike symbolsOf, because both are what this test is about.
    auto order = [](const std::vector<messages::Statistic>& statistics) {
        Names out;
        for (const auto& s : statistics)
            out.push_back(s.symbol());
        return out;
    };
    EXPECT_EQ(order(result.books), (Names{"X", "Y", "Z", "W"}));
    EXPECT_EQ(order(result.subscribe), (Names{"X", "Y", "Z", "W"}));
    Names floating;
    for (const auto& row : result.floatingAdded)
        floating.push_back(row.statistic.symbol());
    // W is in the books and subscriptions but not here: the snapshot's own asset is not reported
    // as an addition to the floating copy.
    EXPECT_EQ(floating, (Names{"X", "Y", "Z"}));
    // Repeats are dropped within a list, not between lists: A holds X once, while X and Y stand in
    // both.
    EXPECT_EQ(describe(lists), (Names{"A:X,Y,W", "B:Y,Z,X"}));
}

// A tab is matched by its id or by its exact, case-sensitive name. An answer and a direct remove
// call follow the same rule.
TEST(WatchLists, DeleteAndRemoveTakeExactlyTheirOwnTabs) {
    WatchLists lists;
    // The new tab takes its name as its id, so the next snapshot's portfolio with id Z renames it
    // to Q instead of adding another tab.
    lists.apply(answer(messages::NEW_PORTFOLIO, "Z"));  // id "Z"
    lists.apply(snapshot({portfolio("Z", "Q", {"SQM"}), portfolio("7", "Principal", {}), portfolio("8", "Z2", {})}));
    ASSERT_EQ(describe(lists), (Names{"Q:SQM", "Principal:", "Z2:"}));
    // By id: Q's id is "Z".
    auto result = lists.apply(answer(messages::DELETE_PORTFOLIO, "Z"));
    EXPECT_EQ(describe(lists), (Names{"Principal:", "Z2:"}));
    // SQM was listed in Q only, so deleting Q also takes it out of the floating copy.
    EXPECT_EQ(result.floatingRemoved, std::vector<std::string>{WatchLists::topicOf(statistic("SQM"))});

    EXPECT_FALSE(lists.isNameTaken("principal"));
    EXPECT_TRUE(lists.isNameTaken("Principal"));
    // The plus tab's title counts as taken although no list has that name.
    EXPECT_TRUE(lists.isNameTaken("+"));

    // By id or exact title; "+" and empty texts match nothing.
    result = lists.remove(std::string("+"), std::string("z2"));
    EXPECT_TRUE(result.removed.empty());
    EXPECT_TRUE(result.plusLast);
    // The empty id is ignored, so the title alone finds Principal. Z2, the first list left,
    // becomes the selected one.
    result = lists.remove(std::string(""), std::string("Principal"));
    EXPECT_EQ(describe(lists), (Names{"Z2:"}));
    EXPECT_EQ(result.selected, lists.lists()[0].key);
    result = lists.remove(std::string("8"), std::nullopt);
    EXPECT_TRUE(lists.lists().empty());
    // With no list left there is nothing to select, so the optional stays unset.
    EXPECT_FALSE(result.selected);
}

}  // namespace

namespace {

using Numbered = std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>>;

// The lists after applying the answers in the order given.
Names handled(const Numbered& answers) {
    WatchLists lists;
    // Each answer takes full effect before the next one, whatever its number.
    for (const auto& [seq, r] : answers)
        lists.apply(r, seq);
    return describe(lists);
}

// The same, handed over together as a display frame hands them to the window.
Names handedTogether(const Numbered& answers) {
    WatchLists lists;
    // Late answers are marked to wait for settle, which is called once after the whole batch; the
    // lists are read only after that.
    for (const auto& [seq, r] : answers)
        lists.apply(r, seq, WatchLists::Late::AtSettle);
    lists.settle();
    return describe(lists);
}

}  // namespace

// The arrival number decides the outcome, not the order of the calls. Each case hands over the
// answers in a mixed order and must end as if they had been applied by rising number.
TEST(WatchLists, AnswersHandledOutOfArrivalOrderEndAsInArrivalOrder) {
    const auto base = snapshot({portfolio("1", "Principal", {"COPEC"}), portfolio("2", "A", {"SQM"})});
    // A snapshot acts as a cut at its own number. With base numbered 3, an addition numbered 2 is
    // dropped as already covered, while one numbered 4, even if handled first, is laid over the
    // snapshot and gives "A:SQM,CHILE".
    const struct {
        const char* what;
        Numbered handledOrder;  // each answer with the number it arrived with
        Names expected;
    } cases[] = {
        {"a removal handled before the older addition: the asset does not come back",
         {{1, base}, {6, answer(messages::REMOVE_ASSET, "A", "CHILE")}, {5, answer(messages::ADD_ASSET, "A", "CHILE")}},
         {"Principal:COPEC", "A:SQM"}},
        {"an asset handled before its new list",
         {{1, base}, {6, answer(messages::ADD_ASSET, "X", "CHILE")}, {5, answer(messages::NEW_PORTFOLIO, "X")}},
         {"Principal:COPEC", "A:SQM", "X:CHILE"}},
        {"a deletion handled before the older creation: the list does not come back",
         {{1, base}, {6, answer(messages::DELETE_PORTFOLIO, "X")}, {5, answer(messages::NEW_PORTFOLIO, "X")}},
         {"Principal:COPEC", "A:SQM"}},
        {"an addition older than the snapshot is already in it",
         {{3, base}, {2, answer(messages::ADD_ASSET, "A", "CHILE")}},
         {"Principal:COPEC", "A:SQM"}},
        {"a snapshot handled after a newer answer keeps that answer",
         {{4, answer(messages::ADD_ASSET, "A", "CHILE")}, {3, base}},
         {"Principal:COPEC", "A:SQM,CHILE"}},
        {"an older snapshot after a newer one changes nothing",
         {{5, snapshot({portfolio("2", "A", {})})}, {3, base}},
         {"A:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same answers run three ways: in the order written, sorted by number, and as one
        // batch. All three must give the same lists.
        EXPECT_EQ(handled(c.handledOrder), c.expected);
        // The same answers in arrival order give the same lists.
        auto sorted = c.handledOrder;
        // Compares the numbers alone, since protobuf messages have no ordering of their own.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        EXPECT_EQ(handled(sorted), c.expected) << "in arrival order";
        EXPECT_EQ(handedTogether(c.handledOrder), c.expected) << "handed over together";
    }
}

TEST(WatchLists, ALateAnswerTellsTheWindowWhatChangedAndLeavesItsSelection) {
    WatchLists lists;
    lists.apply(snapshot({portfolio("1", "Principal", {"COPEC"}), portfolio("2", "A", {"SQM"})}), 1);
    lists.apply(answer(messages::REMOVE_ASSET, "A", "SQM"), 6);
    // Number 5 arrives after 6 was handled. In arrival order CHILE joins A and then SQM leaves it,
    // so A must end with CHILE alone.
    const auto result = lists.apply(answer(messages::ADD_ASSET, "A", "CHILE"), 5);
    EXPECT_EQ(describe(lists), (Names{"Principal:COPEC", "A:CHILE"}));
    EXPECT_TRUE(result.added.empty());
    EXPECT_TRUE(result.removed.empty());
    // The window redraws the rows of the lists it keeps.
    bool redrawn = false;
    for (const auto& change : result.rows)
        if (change.key == *lists.byName("A")) {
            // The late answer is reported as a full refill, not as one added row: the list is
            // cleared and receives all the rows it now has.
            redrawn = change.cleared && change.added.size() == 1 && change.added[0].statistic.symbol() == "CHILE";
        }
    EXPECT_TRUE(redrawn);
    // A late answer must not move the user to another tab or row, so both choices stay unset.
    EXPECT_FALSE(result.selected);
    EXPECT_FALSE(result.firstRowChosen);

    // A tab the window removed itself stays away when a late answer makes the lists again.
    lists.remove(std::nullopt, std::string("A"));
    // Number 4 is older than the two answers already handled, yet newer than the snapshot, so SQM
    // is added to Principal after COPEC.
    lists.apply(answer(messages::ADD_ASSET, "Principal", "SQM"), 4);
    EXPECT_EQ(describe(lists), (Names{"Principal:COPEC,SQM"}));
}

TEST(WatchLists, ADroppedLinkEmptiesEveryListUntilTheNextSnapshot) {
    WatchLists lists;
    lists.apply(snapshot({portfolio("1", "Principal", {"COPEC", "SQM"}), portfolio("2", "A", {"SQM", "CHILE"})}), 1);
    lists.apply(answer(messages::ADD_ASSET, "A", "LTM"), 3);
    // The key is kept to prove at the end that the tab itself survived the drop and the new
    // snapshot.
    const int a = *lists.byName("A");

    // Empties the rows but keeps the tabs, and marks answers numbered up to 3 as belonging to the
    // old session.
    const auto cleared = lists.clearRows(3);
    EXPECT_EQ(describe(lists), (Names{"Principal:", "A:"}));
    EXPECT_TRUE(cleared.added.empty());
    EXPECT_TRUE(cleared.removed.empty());
    EXPECT_EQ(cleared.kept.size(), 2u);
    ASSERT_EQ(cleared.rows.size(), 2u);
    for (const auto& change : cleared.rows)
        EXPECT_TRUE(change.cleared && change.added.empty());
    // SQM stood in both lists and LTM came by a later answer, so four topics must leave the
    // floating copy. Compared as a set, their order does not matter.
    EXPECT_EQ(Symbols(cleared.floatingRemoved.begin(), cleared.floatingRemoved.end()),
              (Symbols{WatchLists::topicOf(statistic("COPEC")), WatchLists::topicOf(statistic("SQM")),
                       WatchLists::topicOf(statistic("CHILE")), WatchLists::topicOf(statistic("LTM"))}));
    EXPECT_FALSE(cleared.selected);

    // An answer of the old session handled late brings nothing back; a newer one applies.
    lists.apply(answer(messages::ADD_ASSET, "Principal", "IAM"), 2);
    EXPECT_EQ(describe(lists), (Names{"Principal:", "A:"}));
    lists.apply(answer(messages::ADD_ASSET, "A", "ENTEL"), 5);
    // Number 4 is above the mark and so counts, but it comes before the addition numbered 5. In
    // arrival order the removal finds nothing and ENTEL is then added, so it stays. The rows
    // dropped by clearRows must not return when this late answer is worked in.
    lists.apply(answer(messages::REMOVE_ASSET, "A", "ENTEL"), 4);  // older than the addition
    EXPECT_EQ(describe(lists), (Names{"Principal:", "A:ENTEL"}));

    // The reconnection's snapshot fills the same tabs again.
    lists.apply(snapshot({portfolio("1", "Principal", {"COPEC"}), portfolio("2", "A", {"SQM", "LTM"})}), 7);
    EXPECT_EQ(describe(lists), (Names{"Principal:COPEC", "A:SQM,LTM"}));
    // The same ids claim the same tabs, so the window can keep what it holds by key across a
    // reconnection.
    EXPECT_EQ(*lists.byName("A"), a);
}

// The dropped link had read more than the lists had applied: the answers still on their way
// when it dropped are of the old session too, whenever they are handled.
TEST(WatchLists, AnAnswerReadBeforeTheDropBringsNothingBackWhenHandledAfterIt) {
    WatchLists lists;
    lists.apply(snapshot({portfolio("1", "Principal", {"COPEC"})}), 1);
    // The mark is 6 although only answer 1 has been applied: the caller passes the last number
    // read, which also covers answers that are still waiting.
    lists.clearRows(6);
    lists.apply(answer(messages::ADD_ASSET, "Principal", "SQM"), 5);
    // A snapshot is no exception: numbered 4, it is below the mark and must not refill the list.
    lists.apply(snapshot({portfolio("1", "Principal", {"COPEC", "SQM"})}), 4);
    EXPECT_EQ(describe(lists), (Names{"Principal:"}));
    // The first number above the mark applies as usual, without waiting for a new snapshot.
    lists.apply(answer(messages::ADD_ASSET, "Principal", "LTM"), 7);
    EXPECT_EQ(describe(lists), (Names{"Principal:LTM"}));
}
