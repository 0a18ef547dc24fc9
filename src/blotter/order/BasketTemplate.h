#pragma once

#include <QtCore/QString>

#include <functional>

// The basket template, a spreadsheet shipped as a program resource, handed to the desktop's
// application for its type. It is first copied into a directory only this user can read,
// made once per run and removed at exit, so no other local user can swap the file that
// opens. The program never reads the file back. UI thread only.
class BasketTemplate {
public:
    BasketTemplate() = delete;

    static constexpr const char* kResource = ":/excel/basket.xlsx";

    // Opens a local file with the desktop; false when the desktop refused.
    using Opener = std::function<bool(const QString& path)>;
    // The desktop's opener by default; an empty function puts it back.
    static void setOpener(Opener opener);

    // Copies `resource` and opens the copy; false (logged, nothing shown) when the copy or the
    // opening failed.
    static bool open(const QString& resource = QString::fromUtf8(kResource));
};
