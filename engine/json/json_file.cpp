/*
 * Loads a file whole, parses its text and reports how that went as a DataFile status;
 * read_json_file keeps only the value.
 */
#include "engine/json/json_file.h"

#include <string_view>
#include <system_error>

#include "engine/base/file_io.h"

namespace vyx::json {

DataFile read_data_file(const std::filesystem::path& path) {
    DataFile file;
    try {
        auto bytes = read_file(path);
        if (!bytes) {
            std::error_code ec;
            // Asked only after the read failed; with the error_code a failed query does not throw
            // but counts as unreadable.
            const bool absent = std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found;
            file.status = absent ? DataFile::Status::missing : DataFile::Status::unreadable;
            return file;
        }
        std::string_view text = *bytes;
        // Must come before parse, which refuses the mark. Error offsets then count from after it:
        // a fault at file byte 10 reads as offset 7.
        if (text.starts_with("\xEF\xBB\xBF")) {
            text.remove_prefix(3);
        }
        ParseResult parsed = parse(text);
        if (!parsed) {
            file.status = DataFile::Status::invalid;
            file.error = std::move(parsed.error);
            return file;
        }
        file.status = DataFile::Status::ok;
        file.value = std::move(parsed.value);
    } catch (...) {
        // Memory: the file counts as unreadable.
        file = DataFile{DataFile::Status::unreadable, std::nullopt, {}};
    }
    return file;
}

std::optional<Value> read_json_file(const std::filesystem::path& path) { return read_data_file(path).value; }

}  // namespace vyx::json
