#pragma once

#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

// Shared by the fuzz targets: quiet logging and the failed-property exit.
namespace fuzz {

// The error paths still run (formatting included); their lines go nowhere.
inline void quiet() { LogConfig::initDiscarding(); }

inline std::string_view bytes(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

inline QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A broken property: says which and aborts so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok)
        fail(what);
}

}  // namespace fuzz
