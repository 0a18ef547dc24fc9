#include "blotter/utils/BasketRemovals.h"

#include "blotter/utils/AtomicFile.h"
#include "blotter/utils/ConfigManager.h"
#include "blotter/utils/StoreFile.h"
#include "blotter/utils/StoreNotice.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"

#include <QtCore/QFile>

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.utils.BasketRemovals");
    return logger;
}

}  // namespace

BasketRemovals::BasketRemovals(QString file) : file_(std::move(file)) { load(); }

std::shared_ptr<BasketRemovals> BasketRemovals::forSessionUser() {
    // Never dropped: a tab made again after another user's session reads the removals the disk
    // did not take from here, not from the file.
    static std::map<QString, std::shared_ptr<BasketRemovals>> stores;
    const QString file = ConfigManager::userFile(QStringLiteral("basketRemovals.json"));
    auto& store = stores[file];
    if (!store)
        store = std::make_shared<BasketRemovals>(file);
    else
        store->reload();
    return store;
}

bool BasketRemovals::contains(const std::string& basketID, const std::string& orderID) const {
    const auto it = removed_.find(basketID);
    return it != removed_.end() && it->second.count(orderID) != 0;
}

std::optional<BasketRemovals::Stamp> BasketRemovals::stamp() const {
    std::error_code ec;
    const std::filesystem::path path = file_.toStdString();
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return std::nullopt;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    return Stamp{size, time};
}

void BasketRemovals::reload() {
    const auto now = stamp();
    if (now && now == read_)
        return;
    load();
}

void BasketRemovals::load() {
    read_ = stamp();
    try {
        // Never waits: a FIFO or a device in the file's place is set aside as a corrupt file is.
        const StoreFile::Read read = StoreFile::read(file_);
        if (read.status == StoreFile::Read::Status::Missing)
            return;
        if (read.status != StoreFile::Read::Status::Read)
            throw std::runtime_error(read.error.toStdString());
        const auto parsed = nlohmann::json::parse(read.bytes.toStdString());
        if (!parsed.is_object())
            throw std::runtime_error("no es un objeto JSON");
        for (const auto& [basket, ids] : parsed.items()) {
            if (!ids.is_array()) {
                BLOG_WARN(log(), "{}: el basket {} no trae una lista; se ignora", file_.toStdString(),
                          LogText::escaped(basket));
                continue;
            }
            for (const auto& id : ids)
                if (id.is_string())
                    removed_[basket].insert(id.get<std::string>());
        }
    } catch (const std::exception& e) {
        // Kept for a person to look at; the next removal writes a fresh file.
        const QString aside = StoreFile::setAside(file_);
        const bool moved = !aside.isEmpty();
        BLOG_ERROR(log(), "No se pudo leer {}: {}{}", file_.toStdString(), e.what(),
                   moved ? "; se guardó como " + aside.toStdString() : std::string());
        // Its removals come back in the tabs: the trader must know before "Exec All".
        StoreNotice::setAside(QString::fromUtf8("órdenes quitadas de los baskets"), moved ? aside : QString());
    }
}

bool BasketRemovals::add(const std::string& basketID, const std::string& orderID) {
    removed_[basketID].insert(orderID);
    // What another tab or terminal of the user wrote since this one read the file stays.
    load();
    return save(basketID, orderID);
}

bool BasketRemovals::remove(const std::string& basketID, const std::string& orderID) {
    load();
    if (auto it = removed_.find(basketID); it != removed_.end()) {
        it->second.erase(orderID);
        if (it->second.empty())
            removed_.erase(it);
    }
    return save(basketID, orderID);
}

bool BasketRemovals::save(const std::string& basketID, const std::string& orderID) {
    try {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [basket, ids] : removed_)
            out[basket] = ids;
        AtomicFile::write(QFile::encodeName(file_).toStdString(), out.dump(2), 0600);
        return true;
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "No se pudo guardar la orden {} quitada del basket {} en {}: {}", LogText::escaped(orderID),
                   LogText::escaped(basketID), file_.toStdString(), e.what());
        return false;
    }
}
