/*
 * Keeps the watch lists of each user in a map behind one mutex and applies portfolio requests to
 * them. The public methods take the lock once and then go through listsLocked and findLocked,
 * which expect it to be held; the mutex is not recursive, so those two must not lock it again. A
 * user's starting lists are made on first access, whichever call comes first. apply fills either
 * the response or the refusal, and the response is set only once the request has been carried out.
 */
#include "PortfolioStore.h"

#include "RequestBounds.h"

#include "module/protocolbuff/generator/TopicGenerator.h"

#include <algorithm>
#include <cctype>

using namespace messages;

namespace {
// True for an empty string too, since all_of holds over an empty range. The parameter is unsigned
// char because isspace is undefined for negative values.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// The statistic key set here is what apply later turns into a topic to recognise the row, so an
// asset stored without it could not be matched.
Asset assetOf(const MarketCatalog::Instrument& i) {
    Asset a;
    a.set_symbol(i.symbol);
    a.set_securityexchange(i.source);
    *a.mutable_statistic() = MarketCatalog::keyOf(i);
    return a;
}
}  // namespace

PortfolioStore::PortfolioStore(const MarketCatalog& catalog) : catalog_(catalog) {}

std::vector<Portfolio>& PortfolioStore::listsLocked(const std::string& username) {
    // try_emplace inserts an empty vector only for an unknown user. Someone who has deleted every
    // list still has an entry, so the starting lists do not come back.
    auto [it, fresh] = lists_.try_emplace(username);
    if (fresh) {
        Portfolio principal, second;
        for (const auto& i : catalog_.instruments())
            *(i.source == BCS ? principal : second).add_asset() = assetOf(i);
        // A catalog without local shares still gives a "Principal" to select.
        if (principal.asset().empty())
            principal.Swap(&second);
        // "Principal" is stored even when the catalog is empty, the second list only when it has
        // assets. The skip comes before the id is taken, so a list that is not stored uses up no
        // number.
        for (auto* p : {&principal, &second}) {
            if (p == &second && p->asset().empty())
                continue;
            p->set_id("PF-" + std::to_string(nextId_++));
            p->set_nameportfolio(p == &principal ? kPrincipal : kSecond);
            p->set_username(username);
            it->second.push_back(*p);
        }
    }
    return it->second;
}

// The pointer leads into the user's vector: use it only under the lock and before a list is added
// or erased. Names must match exactly, case included.
Portfolio* PortfolioStore::findLocked(const std::string& username, const std::string& name) {
    for (auto& p : listsLocked(username))
        if (p.nameportfolio() == name)
            return &p;
    return nullptr;
}

std::vector<Portfolio> PortfolioStore::portfolios(const std::string& username) {
    std::lock_guard lock(mutex_);
    // The copy is made while the lock is held, so the caller can read it without one.
    return listsLocked(username);
}

PortfolioStore::Outcome PortfolioStore::apply(const std::string& username, const PortfolioRequest& request) {
    std::lock_guard lock(mutex_);
    Outcome out;
    PortfolioResponse r;
    r.set_statusportfolio(request.statusportfolio());
    r.set_username(username);
    r.set_marketdatacontrollerid(request.marketdatacontrollerid());
    const std::string& name = request.nameportfolio();
    // What a list keeps (its name, its assets' ids and symbols) is sent back to every session.
    if (request.statusportfolio() != SNAPSHOT_PORTFOLIO)
        if (auto why = RequestBounds::textRefusal(request); !why.empty()) {
            // Returning here comes before any list is touched, so a refused text leaves no trace.
            out.refusal = std::move(why);
            return out;
        }
    switch (request.statusportfolio()) {
    case SNAPSHOT_PORTFOLIO:
        for (const auto& p : listsLocked(username))
            *r.add_postfolio() = p;
        out.response = std::move(r);
        break;
    case NEW_PORTFOLIO:
        // The name is only tested for blanks, not trimmed: " A" and "A" are two different
        // portfolios.
        if (blank(name)) {
            out.refusal = "El portafolio necesita un nombre.";
        } else if (findLocked(username, name)) {
            out.refusal = "Ya existe un portafolio llamado \"" + name + "\".";
        } else if (listsLocked(username).size() >= RequestBounds::kUserPortfolios) {
            // The count includes the starting lists, so they use up part of the user's allowance.
            out.refusal = "Ya hay " + std::to_string(RequestBounds::kUserPortfolios) + " portafolios.";
        } else {
            Portfolio p;
            p.set_id("PF-" + std::to_string(nextId_++));
            p.set_nameportfolio(name);
            p.set_username(username);
            listsLocked(username).push_back(std::move(p));
            r.set_nameportfolio(name);
            out.response = std::move(r);
        }
        break;
    case DELETE_PORTFOLIO: {
        auto& lists = listsLocked(username);
        // Any list can be deleted by name, the starting ones included.
        const auto it =
            std::find_if(lists.begin(), lists.end(), [&](const Portfolio& p) { return p.nameportfolio() == name; });
        if (it == lists.end()) {
            out.refusal = "No existe el portafolio \"" + name + "\".";
        } else {
            lists.erase(it);
            r.set_nameportfolio(name);
            out.response = std::move(r);
        }
        break;
    }
    case ADD_ASSET:
    case REMOVE_ASSET: {
        auto* p = findLocked(username, name);
        const auto& asset = request.asset();
        const auto& key = asset.statistic();
        // The symbol comes from the statistic key when it has one and from the asset otherwise.
        // The source below depends instead on whether the key is present at all, so a key with an
        // empty symbol still decides the source.
        const std::string symbol = key.symbol().empty() ? asset.symbol() : key.symbol();
        const int source = asset.has_statistic() ? key.securityexchange() : asset.securityexchange();
        const auto* instrument = catalog_.find(symbol, source, key.settltype(), key.securitytype());
        if (!p) {
            out.refusal = "No existe el portafolio \"" + name + "\".";
            break;
        }
        r.set_nameportfolio(name);
        if (request.statusportfolio() == ADD_ASSET) {
            // Only an add needs the instrument to be in the catalog; a removal goes on without it.
            if (!instrument) {
                out.refusal = "Instrumento no disponible: " + symbol;
                break;
            }
            const auto topic = MarketCatalog::topicOf(*instrument);
            // Adding an instrument already in the list leaves the list as it is but still answers
            // with a response, so repeating the request is harmless.
            const bool listed = std::any_of(p->asset().begin(), p->asset().end(), [&](const Asset& a) {
                return TopicGenerator::getTopicMKD(a.statistic()) == topic;
            });
            if (!listed)
                *p->add_asset() = assetOf(*instrument);
            *r.mutable_asset() = assetOf(*instrument);
        } else {
            // By the topic the row carries; an instrument no longer quoted can still leave.
            const auto topic = instrument ? MarketCatalog::topicOf(*instrument) : TopicGenerator::getTopicMKD(key);
            auto* assets = p->mutable_asset();
            // remove_if moves the kept rows to the front and erase drops the tail. When no row has
            // the topic nothing changes, and the response is sent all the same.
            assets->erase(
                std::remove_if(assets->begin(), assets->end(),
                               [&](const Asset& a) { return TopicGenerator::getTopicMKD(a.statistic()) == topic; }),
                assets->end());
            *r.mutable_asset() = instrument ? assetOf(*instrument) : request.asset();
        }
        out.response = std::move(r);
        break;
    }
    default:
        break;
    }
    return out;
}
