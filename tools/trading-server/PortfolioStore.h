#pragma once

#include "MarketCatalog.h"
#include "blotter.pb.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The users' watch lists, kept in memory for the life of the server. A user's lists start as
// "Principal" (the catalog's local shares) and "Internacional" (the rest) the first time they
// are asked for. Requests are applied for the user the session logged in as, whatever user
// name the request carries. Thread-safe.
class PortfolioStore {
public:
    static constexpr const char* kPrincipal = "Principal";
    static constexpr const char* kSecond = "Internacional";

    struct Outcome {
        std::optional<messages::PortfolioResponse> response;  // to every session of the user
        std::string refusal;                                  // why nothing changed, for the user
    };

    explicit PortfolioStore(const MarketCatalog& catalog);

    // A request of `username`. Neither a response nor a refusal for the statuses the terminal
    // never sends (UPDATE_PORTFOLIO, UPDATE_ASSET, ALL_PORTFOLIO).
    Outcome apply(const std::string& username, const messages::PortfolioRequest& request);
    std::vector<messages::Portfolio> portfolios(const std::string& username);

private:
    std::vector<messages::Portfolio>& listsLocked(const std::string& username);
    messages::Portfolio* findLocked(const std::string& username, const std::string& name);

    const MarketCatalog& catalog_;
    std::mutex mutex_;
    std::map<std::string, std::vector<messages::Portfolio>> lists_;
    std::uint64_t nextId_ = 1;
};
