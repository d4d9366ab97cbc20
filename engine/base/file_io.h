#pragma once
// Whole-file reading and the one writer of the program: every file is written
// to a temporary file beside its target and renamed over it, so a crash never
// leaves a torn file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyx {

// The file's bytes, or nullopt when it is missing, cannot be read or is not
// a regular file (a FIFO, a device or a folder is never opened for reading).
std::optional<std::string> read_file(const std::filesystem::path& path);
// The same read into buffer, which only ever grows, so a loop over many
// files reuses one allocation; the view lasts until the buffer's next use.
std::optional<std::string_view> read_file_into(const std::filesystem::path& path, std::vector<char>& buffer);

// A large file's bytes in memory of their own, not zero-filled first and,
// past a few megabytes, backed by huge pages where the kernel offers them
// (a 90 MB report then costs tens of page faults, not twenty thousand).
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes();
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::string_view view() const { return {data_, size_}; }

private:
    friend std::optional<FileBytes> read_file_bytes(const std::filesystem::path& path);
    // Room for capacity bytes, keeping the first size_ (throws std::bad_alloc).
    char* reserve(size_t capacity);
    void release();

    char* data_ = nullptr;
    size_t size_ = 0;      // bytes held
    size_t capacity_ = 0;  // bytes of memory
    bool mapped_ = false;  // from mmap, else from malloc
};
// read_file into a FileBytes.
std::optional<FileBytes> read_file_bytes(const std::filesystem::path& path);

// A file opened for reading on the same terms as read_file: the open never
// blocks and only a regular file stays open, so a FIFO or a device by that
// name (or a link to one, such as /proc/self/fd/0) is refused and never
// waited on or read. For reading a part of a file. Never throws.
class RegularFileReader {
public:
    explicit RegularFileReader(const std::filesystem::path& path);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    // A regular file is open.
    bool is_open() const { return fd_ >= 0; }
    // Its size when it was opened.
    unsigned long long size() const { return size_; }
    // Reads up to count bytes from the current position into data: the
    // number read (short only at the end), or -1 on a read error.
    long long read(char* data, size_t count);
    // Moves to offset bytes from the start; false on an error.
    bool seek(unsigned long long offset);

private:
    int fd_ = -1;
    unsigned long long size_ = 0;
};

struct WriteResult {
    bool ok = false;
    std::string error;  // the reason when !ok, naming the path
};

// Writes bytes to path through a temporary file beside it and a rename.
// A file that replaces another keeps the replaced file's permission bits;
// a new one is 0644 less the umask. mode_0600 (files holding a token or an
// identity) keeps the file readable by its owner only: a new one is 0600
// less the umask, a replaced one keeps its owner bits only. Never throws.
WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes, bool mode_0600 = false);

// Writes bytes to path only if no file of that name exists: through a
// temporary file beside it and a hard link, so the result is whole or
// absent and never replaces another file. `exists` is set when the name was
// taken (the caller may pick another).
struct ExclusiveWriteResult {
    bool ok = false;
    bool exists = false;
    std::string error;
};
ExclusiveWriteResult write_file_exclusive(const std::filesystem::path& path, std::string_view bytes);

// A file being written in pieces to a temporary name beside its target; the
// target appears only at commit. Never throws.
class StagedFile {
public:
    // mode: the permission bits of the finished file.
    explicit StagedFile(const std::filesystem::path& directory, unsigned mode = 0644);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // These permission bits exactly, the umask not applied (the bits of a
    // file this one replaces).
    void set_exact_mode(unsigned mode);
    bool append(std::string_view bytes);
    // Flushes, then links the data to target without replacing an existing
    // file (exists set when taken; the staged data stays for another try).
    ExclusiveWriteResult commit_exclusive(const std::filesystem::path& target);
    // Flushes, then renames the data over target; the data takes the
    // permission bits of the file it replaces.
    WriteResult commit_replace(const std::filesystem::path& target);
    const std::string& error() const { return error_; }

private:
    bool finish();

    std::filesystem::path temp_;
    int fd_ = -1;
    std::optional<unsigned> exact_mode_;
    bool finished_ = false;
    std::string error_;
};

// Writes bytes to `temp` (created or emptied), flushes it to the disk,
// renames it over `path` and flushes the folder, so that after a crash the
// target is the old file or the new one. The new file keeps the replaced
// file's permission bits (a first one is 0644 less the umask). A failure
// leaves the target as it was and names the step; a temp left behind is
// reused by the next write.
// For a file that one process owns (see FileLock); never throws.
WriteResult replace_file_durably(const std::filesystem::path& path, const std::filesystem::path& temp,
                                 std::string_view bytes);

// Gives a file a second name (a hard link) only if that name is free
// (`exists` set when it is taken). Never throws.
ExclusiveWriteResult link_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// An advisory lock on a lock file, held for the object's life, so that one
// process at a time writes what the lock file stands for. The lock file is
// made when missing and left behind.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lock_path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Another process (or another FileLock of this one) holds the lock.
    bool held_elsewhere() const { return held_elsewhere_; }
    bool locked() const { return locked_; }
    // Why the lock file could not be opened or locked; empty otherwise.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool locked_ = false;
    bool held_elsewhere_ = false;
    std::string error_;
};

}  // namespace vyx
