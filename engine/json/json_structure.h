#pragma once
// The reader's first stage for long texts: the text classified 64 bytes at
// a time into bit masks (quotes, backslashes, blanks, brackets and
// separators, control and non-ASCII bytes), from which follow which bytes
// are inside a string and where each token outside strings starts. The
// reader then steps from token to token instead of from byte to byte. The
// stage knows nothing of any layout; what it cannot vouch for (a control
// byte in a string, ill-formed UTF-8, an unterminated string) it reports,
// and the reader then reads the text byte by byte, which alone words the
// failures.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vyx::json {

// How the reader reads: byte by byte, or token to token with the masks
// made by plain code or by AVX2 instructions.
enum class ReaderPath : uint8_t { bytes, blocks, blocks_avx2 };

// The one place choosing the path for a text of the given size: the
// fastest the processor has for long texts, bytes for short ones (the
// stage's set-up would cost more than it saves), unless a test or the
// environment (VYX_JSON_PATH=bytes or =blocks) asked for one path.
ReaderPath reader_path(size_t text_size);
// A test's choice for every text from now on, until automatic_reader_path()
// restores the usual one (blocks_avx2 is blocks where AVX2 is missing).
void force_reader_path(ReaderPath path);
void automatic_reader_path();
// Whether this processor can take the AVX2 path.
bool avx2_available();

// One 64-byte block's bytes of each kind, a bit a byte.
struct Masks {
    uint64_t quote = 0;
    uint64_t backslash = 0;
    uint64_t blank = 0;      // ' ', '\t', '\n', '\r'
    uint64_t operators = 0;  // '{', '}', '[', ']', ':', ','
    uint64_t control = 0;    // below 0x20
    uint64_t non_ascii = 0;  // 0x80 and above
};

class StructureIndex {
public:
    StructureIndex(const char* text, size_t size, bool avx2);

    // The next token's first byte (a bracket, ':', ',', a quote opening or
    // closing a string, a backslash inside one, or the start of any other
    // run of bytes), nullptr past the last, and nullptr from the first
    // doubt on: no token at or past it is handed out.
    __attribute__((always_inline)) const char* next() {
        if (cursor_ == count_) {
            while (cursor_ == count_ && classified_ < size_ && !doubtful_) refill();
            if (cursor_ == count_) return nullptr;
        }
        return text_ + starts_[cursor_++];
    }
    // On at p, past a value a handler took whole (p is outside strings,
    // after a closing bracket).
    void skip_to(const char* p);
    // Whether the text holds something the stage does not vouch for, as
    // far as it has classified: once it does, classifying stops.
    bool doubtful() const { return doubtful_; }

    // Texts past this size are read byte by byte (positions are 32 bits).
    static constexpr size_t kMaxSize = UINT32_MAX;

private:
    void refill();
    void refill_avx2(size_t chunk_end);
    const char* block(char (&padded)[64], size_t& length) const;
    void absorb(const Masks& masks, size_t length);
    uint64_t check_utf8(uint64_t non_ascii);

    const char* const text_;
    const size_t size_;
    const bool avx2_;
    std::unique_ptr<uint32_t[]> starts_;
    size_t count_ = 0;
    size_t cursor_ = 0;
    size_t classified_ = 0;  // bytes classified so far
    size_t chunk_ = 1024;    // bytes to classify at the next refill
    // Carried from one block to the next.
    uint64_t in_string_ = 0;      // all ones while a string is open
    bool odd_backslashes_ = false;  // the block ended in an odd run of backslashes
    uint64_t other_ = 0;          // the last byte was of a run of other bytes (bit 0)
    size_t utf8_checked_ = 0;     // bytes before this were checked as UTF-8
    bool doubtful_ = false;
};

}  // namespace vyx::json
