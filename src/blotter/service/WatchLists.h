#pragma once

#include "blotter.pb.h"
#include "marketdata.pb.h"

#include <map>
#include <optional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The watch lists the main window shows as tabs, in tab order (the "+" tab that creates them is
// not one), and what each portfolio answer of the server changes in them. Each list has a key
// of its own: portfolio ids may be empty or repeated, names may change. Applying an answer
// updates the lists and returns a plain account of the change for the window to apply to its
// tabs and grids. Not thread-safe: the window's thread only.
class WatchLists {
public:
    static constexpr const char* kPrincipal = "Principal";
    static constexpr const char* kPlus = "+";

    struct Row {
        std::string topic;
        messages::Statistic statistic;
        // A list shows an instrument once: rows are the same when their topics are.
        bool operator==(const Row& o) const { return topic == o.topic; }
    };
    struct List {
        int key = 0;
        std::string id;    // the portfolio's id; a list the user just created has its name
        std::string name;  // the tab's title
        std::vector<Row> rows;
    };
    struct RowChanges {
        int key = 0;
        bool cleared = false;  // every row goes before the others are added
        std::vector<std::string> removed;
        std::vector<Row> added;
    };
    struct Result {
        std::vector<List> kept;                      // tabs that stay, with their name and id now (rows apart)
        std::vector<List> added;                     // new tabs, appended in this order, with their rows
        std::vector<int> removed;                    // tabs that go
        std::vector<RowChanges> rows;                // rows of kept tabs
        std::vector<messages::Statistic> books;      // instruments that need a book
        std::vector<messages::Statistic> subscribe;  // instruments to subscribe
        std::vector<Row> floatingAdded;              // instruments the floating copy takes
        std::vector<std::string> floatingRemoved;    // topics no list lists any more
        bool plusLast = false;                       // "+" moves to the end
        std::optional<int> selected;                 // the tab to select
        std::optional<int> firstRowChosen;           // the list whose first row is chosen
        bool waits = false;  // the answer waits for settle() (AtSettle): the lists are worked out then
        // Nothing for the window to do.
        bool empty() const {
            return kept.empty() && added.empty() && removed.empty() && rows.empty() && books.empty() &&
                   subscribe.empty() && floatingAdded.empty() && floatingRemoved.empty() && !plusLast && !selected &&
                   !firstRowChosen;
        }
    };
    // Numbered answers kept to work the lists out again from; beyond them the oldest half is
    // folded into the snapshot they start from.
    static constexpr std::size_t kAnswersKept = 2048;

    // Applies one answer with its arrival number; an unknown status changes nothing. Answers
    // may be handled out of arrival order: the lists always end as the answers make them in
    // arrival order. An answer older than the last snapshot applied is already in it and
    // changes nothing; one older than an answer applied after that snapshot is put in its place
    // and the lists are worked out again from the snapshot on (the window keeps its selection).
    // Number 0 (the terminal's own) is applied as it comes. The snapshot the lists were made
    // from, sent again with nothing changed since, changes nothing.
    // With AtSettle, for answers handed over together, an answer older than one applied joins
    // its place and waits (Result::waits); settle() then works the lists out once for all that
    // wait, not once each (the client actors hand their answers over interleaved, so many are
    // older than one before them). An answer in its turn is applied at once meanwhile.
    enum class Late { Now, AtSettle };
    Result apply(const messages::PortfolioResponse& response, std::uint64_t seq = 0, Late late = Late::Now);
    // The lists as every answer kept makes them in arrival order, once the answers that wait
    // are in; empty when none waits. The selection moves only when a snapshot waited.
    Result settle();
    // Removes the lists whose id or title is exactly one of the texts (an empty or absent text
    // matches nothing); then "+" goes last and "Principal" (else the first list) is selected.
    Result remove(const std::optional<std::string>& id, const std::optional<std::string>& title);

    // The link dropped: every list keeps its tab and loses its rows, until the snapshot the
    // reconnection asks for lists them again. Answers numbered up to `arrivedUpTo` (the last
    // frame the dropped link read) or up to the last one applied are taken as in it: an answer
    // still on its way to the lists when the link dropped is of the old session too.
    Result clearRows(std::uint64_t arrivedUpTo);

    const std::vector<List>& lists() const { return lists_; }
    const List* find(int key) const;
    // The list an answer naming `name` acts on (the last one given that name); none when none.
    std::optional<int> byName(const std::string& name) const;
    const std::map<std::string, int>& names() const { return names_; }
    // True when a tab is already titled `name` ("+" included).
    bool isNameTaken(const std::string& name) const;
    bool listsTopic(const std::string& topic) const;

    static std::string topicOf(const messages::Statistic& statistic);

    // The portfolios that these answers, applied in this order, leave: one snapshot answer.
    static messages::PortfolioResponse replay(
        const std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>>& answers);

private:
    Result applyInOrder(const messages::PortfolioResponse& response);
    // An answer that waits for settle() (a snapshot among them keeps settle()'s selection).
    Result waitForSettle(bool snapshot);
    // Folds the oldest half of the kept answers into one snapshot once they are too many.
    void foldOldest();
    Result applySnapshot(const messages::PortfolioResponse& response);
    Result applyNew(const messages::PortfolioResponse& response);
    Result applyAddAsset(const messages::PortfolioResponse& response);
    Result applyRemoveAsset(const messages::PortfolioResponse& response);
    Result applyDelete(const messages::PortfolioResponse& response);

    List* findList(int key);
    // Removes the matching lists into the result; the topics they listed are returned.
    template <typename Match>
    std::vector<std::string> removeWhere(Result& result, Match match);
    // The topics, of those given, that no list lists now, once each.
    void leaveFloating(Result& result, const std::vector<std::string>& topics) const;
    std::optional<int> principalOrFirst() const;
    static bool addRow(List& list, const messages::Statistic& statistic, std::vector<Row>* added);

    std::vector<List> lists_;
    std::map<std::string, int> names_;
    int nextKey_ = 1;
    // The numbered answers from the last snapshot on, in arrival order.
    std::vector<std::pair<std::uint64_t, messages::PortfolioResponse>> answers_;
    std::uint64_t snapshotSeq_ = 0;  // the last snapshot's number (0: none)
    std::uint64_t lastSeq_ = 0;      // the newest number applied
    // The snapshot the lists stand as, while nothing changed them since (empty: none).
    std::string standingSnapshot_;
    bool settleDue_ = false;       // answers wait for settle()
    bool settleSnapshot_ = false;  // a snapshot among them
};
