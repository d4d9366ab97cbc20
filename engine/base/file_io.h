#pragma once
// Whole-file reading (file_io_read.cpp) and the one writer of the program
// (file_io_write.cpp): every file is written to a staged file beside its
// target that takes the target's name only when whole.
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

    // Bytes made in memory rather than read (a file's text decoded): room
    // for that many in all, and bytes added at the end, the room growing
    // by half when short (both throw std::bad_alloc).
    void reserve_total(size_t capacity) { reserve(capacity); }
    void append(std::string_view bytes);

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
struct ExclusiveWriteResult {
    bool ok = false;
    bool exists = false;  // the name was taken (the caller may pick another)
    std::string error;
};

// Who may read a file the program writes.
enum class FileAccess {
    // A new file is 0644 less the umask; a file that replaces another keeps
    // the replaced file's permission bits.
    usual,
    // Files holding a token or an identity: a new file is 0600 less the
    // umask, a replaced one keeps only its owner bits.
    owner_only,
};

// The one writer of the program: the data is staged in a file beside its
// target and appears under the target's name only at commit, whole, so a
// crash never leaves a torn file. Written in pieces or at once (the
// functions below). Never throws.
class StagedFile {
public:
    struct Options {
        FileAccess access = FileAccess::usual;
        // The file a commit_replace will replace, when known at the start:
        // the staged data carries its permission bits from the start, so a
        // private file's new text is never readable by others, not even
        // staged.
        std::filesystem::path replaces;
        // The staged data's name, created or emptied (one a crash left is
        // reused), for a file that one process owns (see FileLock); empty:
        // a fresh name ".staged-XXXXXX" in the folder.
        std::filesystem::path temp;
        // After the data takes its name, the folder is flushed to the disk
        // too, so that after a crash the target is the old file or the new
        // one.
        bool durable = false;
        // commit_replace gives the data the modification time of the file it
        // replaces, to the nanosecond, before the data takes its name: for a
        // rewrite that records something about the file (an upload mark)
        // and is no new content, so an order by time does not move.
        bool keep_modified = false;
    };

    explicit StagedFile(const std::filesystem::path& directory) : StagedFile(directory, Options{}) {}
    StagedFile(const std::filesystem::path& directory, Options options);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool append(std::string_view bytes);
    // Rewrites bytes already staged, in place, also after a commit_exclusive
    // that found its name taken: a fixed-width field (the time in a report
    // that moves on to the next name) changes without staging anew.
    bool overwrite(size_t offset, std::string_view bytes);
    // Flushes, then links the data to target without replacing an existing
    // file (exists set when taken; the staged data stays for another try).
    ExclusiveWriteResult commit_exclusive(const std::filesystem::path& target);
    // Flushes, then renames the data over target; the data takes the
    // permission bits of the file it replaces.
    WriteResult commit_replace(const std::filesystem::path& target);
    const std::string& error() const { return error_; }

private:
    bool finish();
    bool write_at(std::optional<size_t> offset, std::string_view bytes);
    // The folder's entry on the disk (durable files); an error text or empty.
    std::string flush_folder(const std::filesystem::path& target) const;

    Options options_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool finished_ = false;
    std::string error_;
};

// Whether a file that replaces another takes the replaced file's
// modification time (see StagedFile::Options::keep_modified).
enum class ModifiedTime { now, kept };

// bytes to path through a staged file and a rename, with access's modes.
WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                              FileAccess access = FileAccess::usual, ModifiedTime modified = ModifiedTime::now);

// bytes to path only if no file of that name exists (through a staged file
// and a hard link), so the result is whole or absent and never replaces
// another file.
ExclusiveWriteResult write_file_exclusive(const std::filesystem::path& path, std::string_view bytes);

// bytes to path durably, staged under the fixed name `temp`: after a crash
// the target is the old file or the new one. A failure leaves the target as
// it was and names the step.
// For a file that one process owns (see FileLock).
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
