/*
 * Replaces a file by writing a temporary one in the same folder and renaming it over the target,
 * so a reader finds either the old content or the new, not a part. Mode, bytes and fsync come
 * before the rename; a failure throws std::system_error.
 */
#include "blotter/utils/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

void AtomicFile::write(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    std::string tmpl = (folder / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
    // mkstemp creates the file 0600; the final mode is set before any byte is written.
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        fail("No se pudo crear un archivo temporal en " + folder.string());
    auto discard = [&](const std::string& what) {
        // close and unlink may overwrite errno, which fail reads for the exception.
        int saved = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        errno = saved;
        fail(what);
    };
    if (::fchmod(fd, mode) != 0)
        discard("No se pudo fijar el modo de " + tmpl);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            discard("No se pudo escribir " + tmpl);
        }
        // write may take fewer bytes than asked: 10 of 25 leaves done at 10, and the next call
        // sends the other 15.
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        discard("No se pudo escribir a disco " + tmpl);
    if (::close(fd) != 0) {
        // The descriptor must not be closed again here, so discard is not used.
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        fail("No se pudo cerrar " + tmpl);
    }
    if (::rename(tmpl.c_str(), file.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        fail("No se pudo reemplazar " + file.string());
    }
}
