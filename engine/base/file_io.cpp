/*
 * Reads whole files, publishes new ones in a single step and takes lock files. Both readers share
 * one loop and differ only in the buffer they supply. Writers fill a temporary file first and then
 * link or rename it to its target, so nobody opening the target finds it half written. StagedFile
 * makes and removes its own temporary, while replace_file_durably uses the caller's and also
 * flushes the folder. Failures come back as text made from errno, which has to be read before
 * another call changes it.
 */
#include "engine/base/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyx {

namespace {

// Reads a regular file to its end into the buffer that room(size) returns
// (grown to at least size, its first filled bytes kept), starting at the
// size fstat gives and on in case the file grew meanwhile. The bytes read,
// or nullopt when the file is missing, unreadable or not a regular file.
template <typename Room>
std::optional<size_t> read_regular_file(const std::filesystem::path& path, Room room) {
    // Non-blocking open, then only a regular file is read: opening a FIFO
    // (or a device) by that name would otherwise wait for a writer for good.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // A reported size of 0 is no proof of an empty file, as files under /proc show; the loop below
    // reads on regardless.
    size_t capacity = info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    char* data = room(capacity);
    size_t filled = 0;
    bool failed = false;
    while (true) {
        // A full buffer must grow before the next read, since a read of 0 bytes would look like
        // the end. A steady 100-byte file is read in full, the room grows to 65636, and the next
        // read returns 0 and ends the loop.
        if (filled == capacity) {
            // Grown since the fstat: a piece at a time.
            capacity += 65536;
            // Growing may move the buffer, so the pointer is taken anew.
            data = room(capacity);
        }
        const ssize_t got = ::read(fd, data + filled, capacity - filled);
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed) {
        return std::nullopt;
    }
    return filled;
}

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::string bytes;
    const std::optional<size_t> size = read_regular_file(path, [&](size_t size) {
        bytes.resize(size);
        return bytes.data();
    });
    if (!size) {
        return std::nullopt;
    }
    // Cuts off the spare room the last read needed to find the end.
    bytes.resize(*size);
    return bytes;
}

// The view points into buffer and holds until that is next changed. The buffer only grows, so
// reusing it for many files saves allocations; after a failure its contents may be partly
// overwritten.
std::optional<std::string_view> read_file_into(const std::filesystem::path& path, std::vector<char>& buffer) {
    const std::optional<size_t> size = read_regular_file(path, [&](size_t size) {
        if (buffer.size() < size) {
            buffer.resize(size);
        }
        return buffer.data();
    });
    if (!size) {
        return std::nullopt;
    }
    return std::string_view(buffer.data(), *size);
}

namespace {

std::string errno_text(const char* step, const std::filesystem::path& path) {
    return std::string(step) + " " + path.string() + ": " + std::strerror(errno);
}

// The umask as the process started with it, read without changing it (a
// umask() round trip would race with other threads creating files).
mode_t process_umask() {
    static const mode_t mask = [] {
        // The usual umask, kept when /proc cannot be read or has no such line.
        mode_t value = 022;
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status) != nullptr) {
                unsigned parsed = 0;
                // The value is octal, and the blank in the format also matches the tab in the
                // file.
                if (std::sscanf(line, "Umask: %o", &parsed) == 1) {
                    value = static_cast<mode_t>(parsed);
                    break;
                }
            }
            std::fclose(status);
        }
        return value;
    }();
    return mask;
}

}  // namespace

StagedFile::StagedFile(const std::filesystem::path& directory, unsigned mode) {
    // Placed in the target's folder because neither link nor rename can cross file systems.
    std::string pattern = (directory / ".staged-XXXXXX").string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno_text("cannot create a file in", directory);
        return;
    }
    // Set only once the file exists, so the destructor removes nothing else. mkostemp creates it
    // with mode 0600 and fchmod ignores the umask, hence the mask by hand: 0644 under umask 027
    // becomes 0640.
    temp_ = pattern;
    ::fchmod(fd_, static_cast<mode_t>(mode) & ~process_umask());
}

// Dropping an uncommitted file deletes it; a successful commit has cleared temp_ by then.
StagedFile::~StagedFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
    }
}

bool StagedFile::append(std::string_view bytes) {
    if (fd_ < 0 || finished_) {
        return false;
    }
    const char* cursor = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // error stays in error_, which makes finish fail and keeps a partial file from being
        // committed.
        ssize_t wrote = ::write(fd_, cursor, left);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno_text("cannot write", temp_);
            return false;
        }
        cursor += wrote;
        left -= static_cast<size_t>(wrote);
    }
    return true;
}

bool StagedFile::finish() {
    if (!error_.empty()) {
        return false;
    }
    // A finished file has closed its descriptor; it stays committable.
    if (finished_) {
        return true;
    }
    if (fd_ < 0) {
        return false;
    }
    finished_ = true;
    bool synced = ::fsync(fd_) == 0;
    if (!synced) {
        error_ = errno_text("cannot flush", temp_);
    }
    // Closed even after a failed flush, so the descriptor does not leak; the -1 keeps the
    // destructor from closing it again. The first error is the one reported.
    bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (synced && !closed) {
        error_ = errno_text("cannot close", temp_);
    }
    return error_.empty();
}

ExclusiveWriteResult StagedFile::commit_exclusive(const std::filesystem::path& target) {
    if (!finish()) {
        return ExclusiveWriteResult{false, false, error_};
    }
    // Unlike rename, link refuses an existing target, so the test and the creation are one step.
    if (::link(temp_.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) {
            // The temporary stays, so the caller can commit again under another name.
            return ExclusiveWriteResult{false, true, {}};
        }
        return ExclusiveWriteResult{false, false, errno_text("cannot create", target)};
    }
    ::unlink(temp_.c_str());
    temp_.clear();
    return ExclusiveWriteResult{true, false, {}};
}

WriteResult StagedFile::commit_replace(const std::filesystem::path& target) {
    if (!finish()) {
        return WriteResult{false, error_};
    }
    if (std::rename(temp_.c_str(), target.c_str()) != 0) {
        return WriteResult{false, errno_text("cannot replace", target)};
    }
    // The temporary name is gone after the rename, and the destructor must not unlink whatever may
    // bear it later.
    temp_.clear();
    return WriteResult{true, {}};
}

ExclusiveWriteResult write_file_exclusive(const std::filesystem::path& path, std::string_view bytes) {
    // A bare file name has an empty parent path, which stands for the current folder.
    StagedFile staged(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    if (!staged.append(bytes)) {
        return ExclusiveWriteResult{false, false, staged.error()};
    }
    return staged.commit_exclusive(path);
}

// The new file gets its mode from mode_0600 and the umask; the permissions of the file it replaces
// are not carried over.
WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes, bool mode_0600) {
    StagedFile staged(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(),
                      mode_0600 ? 0600 : 0644);
    if (!staged.append(bytes)) {
        return WriteResult{false, staged.error()};
    }
    return staged.commit_replace(path);
}

namespace {

bool write_all(int fd, std::string_view bytes) {
    const char* cursor = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t wrote = ::write(fd, cursor, left);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        cursor += wrote;
        left -= static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

// The order carries the guarantee: the data is flushed before the rename, so after a crash path
// names either the old contents or the complete new ones. temp must be on the same file system. A
// failure before the rename leaves path untouched and temp in place, to be truncated by the next
// call with that name.
WriteResult replace_file_durably(const std::filesystem::path& path, const std::filesystem::path& temp,
                                 std::string_view bytes) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return WriteResult{false, errno_text("cannot create", temp)};
    }
    if (!write_all(fd, bytes)) {
        // The text is made before the close, which may change errno.
        WriteResult failed{false, errno_text("cannot write", temp)};
        ::close(fd);
        return failed;
    }
    if (::fsync(fd) != 0) {
        WriteResult failed{false, errno_text("cannot flush", temp)};
        ::close(fd);
        return failed;
    }
    if (::close(fd) != 0) {
        return WriteResult{false, errno_text("cannot close", temp)};
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        return WriteResult{false, errno_text("cannot replace", path)};
    }
    // The rename is durable once the folder's entry is on the disk.
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here on a failure no longer means the old contents: path already has the new ones, and
    // only their surviving a crash is in doubt.
    if (dir_fd < 0) {
        return WriteResult{false, errno_text("cannot open folder", folder)};
    }
    const bool synced = ::fsync(dir_fd) == 0;
    WriteResult result{true, {}};
    if (!synced) {
        result = WriteResult{false, errno_text("cannot flush folder", folder)};
    }
    ::close(dir_fd);
    return result;
}

// On success both names refer to the same file and from remains. An existing target is reported by
// its own flag, without an error text.
ExclusiveWriteResult link_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) {
            return ExclusiveWriteResult{false, true, {}};
        }
        return ExclusiveWriteResult{false, false, errno_text("cannot create", to)};
    }
    return ExclusiveWriteResult{true, false, {}};
}

FileLock::FileLock(const std::filesystem::path& lock_path) {
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        // A lock file we may read but not write will do as well, since flock needs no write
        // access.
        fd_ = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        error_ = errno_text("cannot open", lock_path);
        return;
    }
    for (;;) {
        // Does not wait for another holder. The lock belongs to this opening of the file, so a
        // second FileLock on the same path is refused even within one process.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        if (errno != EINTR) {
            break;
        }
    }
    // Being held elsewhere is an expected answer, so error_ stays empty.
    if (errno == EWOULDBLOCK) {
        held_elsewhere_ = true;
    } else {
        error_ = errno_text("cannot lock", lock_path);
    }
}

// Closing gives up the lock. The file itself stays: were it deleted, a newcomer could lock a new
// file of that name while another still holds the old one.
FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace vyx
