#include "blotter/controller/style/StyleSheet.h"

#include "blotter/Repository.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QFile>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include <stdexcept>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.StyleSheet");
    return l;
}

}  // namespace

QString StyleSheet::load(const char* path) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("No se encontró la hoja de estilo ") + path);
    return QString::fromUtf8(f.readAll());
}

const QString& StyleSheet::night() {
    static const QString sheet = load(kNight);
    return sheet;
}

const QString& StyleSheet::day() {
    static const QString sheet = load(kDay);
    return sheet;
}

QString StyleSheet::nightOrEmpty() {
    try {
        return night();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        return {};
    }
}

const QString& StyleSheet::current() { return Repository::dayMode() ? day() : night(); }

bool StyleSheet::applyCurrent(QWidget* window) {
    if (window == nullptr)
        return false;
    try {
        window->setStyleSheet(current());
        return true;
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        return false;
    }
}

void StyleSheet::setClass(QWidget* widget, const QString& cls) {
    widget->setProperty("class", cls);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
