#include "engine/base/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vyx {

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, got);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return std::nullopt;
    }
    return bytes;
}

WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes, bool mode_0600) {
    auto fail = [&](const char* step) {
        return WriteResult{false, std::string(step) + " " + path.string() + ": " + std::strerror(errno)};
    };
    std::filesystem::path temp = path;
    temp += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode_0600 ? 0600 : 0644);
    if (fd < 0) {
        return fail("cannot create");
    }
    const char* cursor = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t wrote = ::write(fd, cursor, left);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            WriteResult result = fail("cannot write");
            ::close(fd);
            ::unlink(temp.c_str());
            return result;
        }
        cursor += wrote;
        left -= static_cast<size_t>(wrote);
    }
    bool synced = ::fsync(fd) == 0;
    int sync_errno = errno;
    bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        if (!synced) {
            errno = sync_errno;
        }
        WriteResult result = fail("cannot flush");
        ::unlink(temp.c_str());
        return result;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        WriteResult result = fail("cannot replace");
        ::unlink(temp.c_str());
        return result;
    }
    return WriteResult{true, {}};
}

}  // namespace vyx
