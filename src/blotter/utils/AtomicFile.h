#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

// Replaces a file's content as one step: the bytes go to a new temporary file in the same
// folder (created with the given mode), are flushed to disk and the temporary file is renamed
// over the target. A failure leaves the earlier file untouched and no temporary file behind.
class AtomicFile {
public:
    // Throws std::system_error on any failure.
    static void write(const std::filesystem::path& file, std::string_view bytes, mode_t mode = 0644);
};
