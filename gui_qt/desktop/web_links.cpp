#include "gui_qt/desktop/web_links.h"

#include "engine/settings/settings.h"

#include <QStandardPaths>

namespace vyx {

std::string STATS_SITE_URL() {
    const json::Value stored = read_setting("stats_site_url");
    if (const std::string* text = stored.as_string()) {
        std::string url = *text;
        while (url.ends_with('/')) url.pop_back();
        if (web_address(url)) return url;
    }
    return std::string(DEFAULT_STATS_SITE_URL);
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string connect_link(std::string_view token, std::string_view page) {
    return STATS_SITE_URL() + "/connect?token=" + percent_encode(token) + "&redirect=" + std::string(page);
}

std::optional<QUrl> web_address(std::string_view text) {
    if (text.empty() || text.front() == '-') return std::nullopt;
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

namespace {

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
    if (script_runtime && passes(script, which.script_must_be_file)) {
        return SiblingLaunch{*script_runtime, {script.string()}};
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> script_runtime() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (found.isEmpty()) return std::nullopt;
    return std::filesystem::path(found.toStdString());
}

}  // namespace vyx
