#pragma once
// Shared by the gacha window's tests: the catalogue and character table of
// the whole run (written by main into a base directory that lives as long
// as the run), record makers and a locale scope.
#include "engine/gacha/gacha_records.h"

#include <QColor>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vyx::test {

// The run's base directory (catalogue, characters, icons).
const std::filesystem::path& gacha_base_dir();

// Character pool record: step, tile, rewards, pool, ticks.
GachaRecord roll(int64_t step, std::string tile, std::vector<std::string> rewards, std::string pool, int64_t ticks);
// Weapon pool record.
GachaRecord pull(std::string item, std::string pool, int64_t ticks);

void write_png(const std::filesystem::path& path, int width, int height, QColor colour);

// Runs the posted deletions of the event loop.
void flush_deletions();

class LocaleScope {
public:
    explicit LocaleScope(std::string_view locale);
    ~LocaleScope();
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    std::string previous_;
};

}  // namespace vyx::test
