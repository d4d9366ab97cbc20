#include "engine/base/file_io.h"

// Reading whole files and parts of files: regular files only, never
// waiting on a FIFO or a device.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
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

void FileBytes::append(std::string_view bytes) {
    if (capacity_ - size_ < bytes.size()) {
        reserve(std::max(size_ + bytes.size(), capacity_ + capacity_ / 2));
    }
    if (!bytes.empty()) {
        std::memcpy(data_ + size_, bytes.data(), bytes.size());
    }
    size_ += bytes.size();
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

}  // namespace vyx
