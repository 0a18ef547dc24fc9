#pragma once

#include <string>

class BookVO;

// One pane of the ten-book window. UI thread: the statistic of the pane's book changed.
class BookPaneScreen {
public:
    virtual ~BookPaneScreen() = default;
    // Market-data topic the pane shows (empty: none).
    virtual std::string idSubscribeBook() const = 0;
    virtual void update(BookVO& book) = 0;
};
