#pragma once

#include <cstddef>

// The news table. UI thread: Repository::newsList() grew by count rows at first.
class NewsScreen {
public:
    virtual ~NewsScreen() = default;
    virtual void newsAppended(std::size_t first, std::size_t count) = 0;
};
