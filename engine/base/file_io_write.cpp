// Writing files: every writer stages its data in a file beside the target
// (StagedFile) and gives it the target's name only when whole; and the
// second name and the lock of files that one process owns.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "engine/base/file_io.h"

namespace vyx {
namespace {

std::string errno_text(const char* step, const std::filesystem::path& path) {
    return std::string(step) + " " + path.string() + ": " + std::strerror(errno);
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// The umask as the process started with it, read without changing it (a
// umask() round trip would race with other threads creating files).
mode_t process_umask() {
    static const mode_t mask = [] {
        mode_t value = 022;
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status) != nullptr) {
                unsigned parsed = 0;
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

mode_t new_file_mode(FileAccess access) { return (access == FileAccess::owner_only ? 0600 : 0644) & ~process_umask(); }

// The permission bits a file replacing target takes: the replaced regular
// file's, so that a rewrite never widens (or narrows) what the user gave
// it, and for an owner-only file its owner bits only; nullopt for a new file.
std::optional<mode_t> replaced_mode(const std::filesystem::path& target, FileAccess access) {
    struct stat info {};
    if (target.empty() || ::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return info.st_mode & (access == FileAccess::owner_only ? 0600 : 0777);
}

// The regular file target's modification time; nullopt for a new file.
std::optional<timespec> replaced_mtime(const std::filesystem::path& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_mtim;
}

}  // namespace

StagedFile::StagedFile(const std::filesystem::path& directory, Options options) : options_(std::move(options)) {
    if (options_.temp.empty()) {
        std::string pattern = (directory / ".staged-XXXXXX").string();
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno_text("cannot create a file in", directory);
            return;
        }
        temp_ = pattern;
    } else {
        fd_ = ::open(options_.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno_text("cannot create", options_.temp);
            return;
        }
        temp_ = options_.temp;
    }
    // Set even on a reused name, which keeps whatever mode it was made with.
    ::fchmod(fd_, replaced_mode(options_.replaces, options_.access).value_or(new_file_mode(options_.access)));
}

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
    return write_at(std::nullopt, bytes);
}

// The whole of bytes at offset, or at the end when none is given.
bool StagedFile::write_at(std::optional<size_t> offset, std::string_view bytes) {
    const char* cursor = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t wrote = offset ? ::pwrite(fd_, cursor, left, static_cast<off_t>(*offset))
                                     : ::write(fd_, cursor, left);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno_text("cannot write", temp_);
            return false;
        }
        cursor += wrote;
        left -= static_cast<size_t>(wrote);
        if (offset) {
            *offset += static_cast<size_t>(wrote);
        }
    }
    return true;
}

bool StagedFile::overwrite(size_t offset, std::string_view bytes) {
    if (!error_.empty() || temp_.empty()) {
        return false;
    }
    if (finished_) {
        // finish closed it; the next commit flushes the rewrite again.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno_text("cannot reopen", temp_);
            return false;
        }
        finished_ = false;
    }
    return write_at(offset, bytes);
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
    bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (synced && !closed) {
        error_ = errno_text("cannot close", temp_);
    }
    return error_.empty();
}

std::string StagedFile::flush_folder(const std::filesystem::path& target) const {
    if (!options_.durable) {
        return {};
    }
    const std::filesystem::path folder = folder_of(target);
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        return errno_text("cannot open folder", folder);
    }
    std::string error;
    if (::fsync(dir_fd) != 0) {
        error = errno_text("cannot flush folder", folder);
    }
    ::close(dir_fd);
    return error;
}

ExclusiveWriteResult StagedFile::commit_exclusive(const std::filesystem::path& target) {
    if (!finish()) {
        return ExclusiveWriteResult{false, false, error_};
    }
    if (ExclusiveWriteResult linked = link_file_exclusive(temp_, target); !linked.ok) {
        return linked;
    }
    ::unlink(temp_.c_str());
    temp_.clear();
    std::string error = flush_folder(target);
    return ExclusiveWriteResult{error.empty(), false, std::move(error)};
}

WriteResult StagedFile::commit_replace(const std::filesystem::path& target) {
    if (fd_ >= 0 && !finished_) {
        if (const std::optional<mode_t> mode = replaced_mode(target, options_.access)) {
            ::fchmod(fd_, *mode);
        }
    }
    // Set on the staged data after its last write and before the rename, so
    // the name never shows the new bytes with a new time; an fsync in
    // finish carries the time along with the data. A time that cannot be
    // set leaves the write as it is.
    if (options_.keep_modified && error_.empty() && !temp_.empty()) {
        if (const std::optional<timespec> mtime = replaced_mtime(target)) {
            const timespec times[2] = {{0, UTIME_OMIT}, *mtime};
            if (fd_ >= 0) {
                ::futimens(fd_, times);
            } else {
                ::utimensat(AT_FDCWD, temp_.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
        }
    }
    if (!finish()) {
        return WriteResult{false, error_};
    }
    if (std::rename(temp_.c_str(), target.c_str()) != 0) {
        return WriteResult{false, errno_text("cannot replace", target)};
    }
    temp_.clear();
    std::string error = flush_folder(target);
    return WriteResult{error.empty(), std::move(error)};
}

// The one-call writers: a failed append is the commit's failure too.

WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes, FileAccess access,
                              ModifiedTime modified) {
    StagedFile::Options options;
    options.access = access;
    options.replaces = path;
    options.keep_modified = modified == ModifiedTime::kept;
    StagedFile staged(folder_of(path), std::move(options));
    staged.append(bytes);
    return staged.commit_replace(path);
}

ExclusiveWriteResult write_file_exclusive(const std::filesystem::path& path, std::string_view bytes) {
    StagedFile staged(folder_of(path));
    staged.append(bytes);
    return staged.commit_exclusive(path);
}

WriteResult replace_file_durably(const std::filesystem::path& path, const std::filesystem::path& temp,
                                 std::string_view bytes) {
    StagedFile::Options options;
    options.replaces = path;
    options.temp = temp;
    options.durable = true;
    StagedFile staged(folder_of(path), std::move(options));
    staged.append(bytes);
    return staged.commit_replace(path);
}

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
        fd_ = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        error_ = errno_text("cannot open", lock_path);
        return;
    }
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        if (errno != EINTR) {
            break;
        }
    }
    if (errno == EWOULDBLOCK) {
        held_elsewhere_ = true;
    } else {
        error_ = errno_text("cannot lock", lock_path);
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace vyx
