#include "engine/base/file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <new>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyx {

RegularFileReader::RegularFileReader(const std::filesystem::path& path) {
    // Non-blocking open, then only a regular file is kept: opening a FIFO
    // (or a device) by that name would otherwise wait for a writer for good.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = info.st_size > 0 ? static_cast<unsigned long long>(info.st_size) : 0;
}

RegularFileReader::~RegularFileReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

long long RegularFileReader::read(char* data, size_t count) {
    if (fd_ < 0) {
        return -1;
    }
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::read(fd_, data + filled, count - filled);
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return static_cast<long long>(filled);
}

bool RegularFileReader::seek(unsigned long long offset) {
    return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

namespace {

// Reads a regular file to its end into the buffer that room(size) returns
// (grown to at least size, its first filled bytes kept), starting at the
// size fstat gave and on in case the file grew meanwhile. The bytes read,
// or nullopt when the file is missing, unreadable or not a regular file.
template <typename Room>
std::optional<size_t> read_regular_file(const std::filesystem::path& path, Room room) {
    RegularFileReader file(path);
    if (!file.is_open()) {
        return std::nullopt;
    }
    size_t capacity = static_cast<size_t>(file.size());
    char* data = room(capacity);
    size_t filled = 0;
    while (true) {
        const long long got = file.read(data + filled, capacity - filled);
        if (got < 0) {
            return std::nullopt;
        }
        filled += static_cast<size_t>(got);
        if (filled < capacity) {
            return filled;  // at its end
        }
        // Full at the size fstat gave: the end is usually here, so probe it
        // without growing (and copying) the buffer.
        char probe[65536];
        const long long more = file.read(probe, sizeof probe);
        if (more < 0) {
            return std::nullopt;
        }
        if (more == 0) {
            return filled;
        }
        // Grown since the fstat: on a piece at a time.
        capacity = filled + static_cast<size_t>(more) + sizeof probe;
        data = room(capacity);
        std::memcpy(data + filled, probe, static_cast<size_t>(more));
        filled += static_cast<size_t>(more);
    }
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
    bytes.resize(*size);
    return bytes;
}

FileBytes::~FileBytes() { release(); }

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_), mapped_(other.mapped_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        mapped_ = other.mapped_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    return *this;
}

void FileBytes::release() {
    if (data_ != nullptr) {
        if (mapped_) {
            ::munmap(data_, capacity_);
        } else {
            std::free(data_);
        }
    }
    data_ = nullptr;
}

char* FileBytes::reserve(size_t capacity) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (capacity <= capacity_ && data_ != nullptr) {
        return data_;
    }
    char* memory = nullptr;
    bool mapped = false;
    size_t rounded = capacity == 0 ? 1 : capacity;
    if (capacity >= 2 * kHugePage) {
        // Aligned to a huge page, so the whole range can be backed by them.
        rounded = (capacity + kHugePage - 1) / kHugePage * kHugePage;
        void* area = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const auto start = reinterpret_cast<uintptr_t>(area);
        const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > start) {
            ::munmap(area, aligned - start);
        }
        const size_t tail = start + rounded + kHugePage - (aligned + rounded);
        if (tail > 0) {
            ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
        }
        memory = reinterpret_cast<char*>(aligned);
        ::madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: small pages serve as well
        mapped = true;
    } else {
        memory = static_cast<char*>(std::malloc(rounded));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
    }
    if (size_ > 0) {
        std::memcpy(memory, data_, size_);
    }
    release();
    data_ = memory;
    capacity_ = rounded;
    mapped_ = mapped;
    return data_;
}

std::optional<FileBytes> read_file_bytes(const std::filesystem::path& path) {
    FileBytes bytes;
    const std::optional<size_t> size = read_regular_file(path, [&](size_t size) {
        // What the reader has filled so far stays: it only ever asks for more.
        bytes.size_ = bytes.capacity_ < size ? bytes.capacity_ : size;
        return bytes.reserve(size);
    });
    if (!size) {
        return std::nullopt;
    }
    bytes.size_ = *size;
    return bytes;
}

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

// The permission bits of the regular file a write replaces, so that a
// rewrite never widens (or narrows) what the user gave it; nullopt for a
// new file.
std::optional<mode_t> replaced_mode(const std::filesystem::path& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return info.st_mode & 0777;
}

}  // namespace

StagedFile::StagedFile(const std::filesystem::path& directory, unsigned mode) {
    std::string pattern = (directory / ".staged-XXXXXX").string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno_text("cannot create a file in", directory);
        return;
    }
    temp_ = pattern;
    ::fchmod(fd_, static_cast<mode_t>(mode) & ~process_umask());
}

void StagedFile::set_exact_mode(unsigned mode) {
    exact_mode_ = mode & 0777;
    if (fd_ >= 0 && !finished_) {
        ::fchmod(fd_, static_cast<mode_t>(*exact_mode_));
    }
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
    const char* cursor = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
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
    if (::link(temp_.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) {
            return ExclusiveWriteResult{false, true, {}};
        }
        return ExclusiveWriteResult{false, false, errno_text("cannot create", target)};
    }
    ::unlink(temp_.c_str());
    temp_.clear();
    return ExclusiveWriteResult{true, false, {}};
}

WriteResult StagedFile::commit_replace(const std::filesystem::path& target) {
    if (fd_ >= 0 && !finished_) {
        if (const std::optional<unsigned> mode = exact_mode_ ? exact_mode_ : replaced_mode(target)) {
            ::fchmod(fd_, static_cast<mode_t>(*mode));
        }
    }
    if (!finish()) {
        return WriteResult{false, error_};
    }
    if (std::rename(temp_.c_str(), target.c_str()) != 0) {
        return WriteResult{false, errno_text("cannot replace", target)};
    }
    temp_.clear();
    return WriteResult{true, {}};
}

ExclusiveWriteResult write_file_exclusive(const std::filesystem::path& path, std::string_view bytes) {
    StagedFile staged(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    if (!staged.append(bytes)) {
        return ExclusiveWriteResult{false, false, staged.error()};
    }
    return staged.commit_exclusive(path);
}

WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes, bool mode_0600) {
    // The staged data carries the replaced file's bits from the start, so a
    // private file's new text is never readable by others, not even staged.
    // A file that holds a token stays within owner-only whatever it had.
    std::optional<mode_t> kept = replaced_mode(path);
    if (kept && mode_0600) *kept &= 0600;
    StagedFile staged(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(),
                      mode_0600 ? 0600 : 0644);
    if (kept) staged.set_exact_mode(*kept);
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

WriteResult replace_file_durably(const std::filesystem::path& path, const std::filesystem::path& temp,
                                 std::string_view bytes) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return WriteResult{false, errno_text("cannot create", temp)};
    }
    // The replaced file's bits, or a new file's usual ones; set here since a
    // temp left behind keeps whatever mode it was created with.
    const std::optional<mode_t> kept = replaced_mode(path);
    ::fchmod(fd, kept ? *kept : (0644 & ~process_umask()));
    if (!write_all(fd, bytes)) {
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
