/*
 * Picks what to launch for a sibling program, trying the executable first and the script second;
 * nothing is started here.
 */
#include "gui_qt/menu/sibling_programs.h"

#include <QStandardPaths>

namespace vyx {

namespace {

// The error_code overloads do not throw, so a path that cannot be examined counts as absent.
bool passes(const std::filesystem::path& path, bool must_be_file) {
    std::error_code ec;
    return must_be_file ? std::filesystem::is_regular_file(path, ec) : std::filesystem::exists(path, ec);
}

}  // namespace

std::optional<SiblingLaunch> choose_sibling_program(const std::filesystem::path& program_dir,
                                                    const SiblingProgram& which,
                                                    const std::optional<std::filesystem::path>& script_runtime) {
    const std::filesystem::path folder = std::filesystem::absolute(program_dir);
    const std::filesystem::path executable = folder / which.executable;
    if (passes(executable, which.executable_must_be_file)) return SiblingLaunch{executable, {}};
    const std::filesystem::path script = folder / which.script;
    // Without a runtime the script is not even looked at. With one, the runtime becomes the
    // program and the script's full path its single argument.
    if (script_runtime && passes(script, which.script_must_be_file)) {
        return SiblingLaunch{*script_runtime, {script.string()}};
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> script_runtime() {
    // findExecutable gives an empty string when PATH holds no match.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (found.isEmpty()) return std::nullopt;
    return std::filesystem::path(found.toStdString());
}

}  // namespace vyx
