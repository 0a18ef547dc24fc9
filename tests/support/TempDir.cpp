/*
 * Draws a folder name under the system's temporary directory, keeps the first one it manages to
 * create, and clears that folder away when the object dies; readFile returns a file's bytes with
 * no newline translation.
 */
#include "TempDir.h"

#include <fstream>
#include <random>
#include <sstream>

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("blotter-test-" + std::to_string(rd()));
        std::error_code ec;
        // False when the name is already taken, so another number is drawn and two tests never
        // share a folder.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken write permission off its folder, which would stop the removal. Errors
    // go into ec because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
