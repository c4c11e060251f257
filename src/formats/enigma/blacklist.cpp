#include "formats/enigma/blacklist.h"

#include <filesystem>

#include "base/files.h"
#include "base/text.h"
#include "formats/charset.h"
#include "model/identifiers.h"

namespace brenvik::enigma {
namespace {

constexpr const char* BLACKLIST_FILE = "blacklist";

// Calls `each` with every line of the text, trimmed, and its bytes with its line end; any of LF,
// CR LF and CR ends a line.
template <typename Each>
void for_each_line(std::string_view text, const Each& each) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n') {
            ++next;
        }
        if (end == std::string_view::npos) {
            end = text.size();
        }
        each(trim(text.substr(start, end - start)), text.substr(start, next - start));
        start = next;
    }
}

}  // namespace

std::string get_blacklist_text(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path + BLACKLIST_FILE, ec)) {
        return {};
    }
    std::string text = read_settings_lines(path, BLACKLIST_FILE);
    if (auto decoded = decode_settings_file(text, BLACKLIST_FILE)) {
        text = std::move(*decoded);
    }
    return text;
}

std::set<std::string> get_blacklist(const std::string& path) {
    const std::string text = get_blacklist_text(path);
    std::set<std::string> references;
    for_each_line(text, [&](std::string_view line, std::string_view) {
        if (!line.empty()) {
            references.emplace(line);
        }
    });
    return references;
}

void write_blacklist(const std::string& path, const std::set<std::string>& references,
                     std::string_view as_read) {
    std::string out;
    std::set<std::string_view> written;
    // The lines as read of the references still there, with their line ends; lines of none (blank
    // ones) stay too.
    for_each_line(as_read, [&](std::string_view line, std::string_view bytes) {
        if (line.empty() || references.contains(std::string(line))) {
            out.append(bytes);
            written.insert(line);
        }
    });
    // New ones in the file's manner: with its line end after each when its last line has one,
    // else between them.
    const std::string_view end = as_read.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const bool ended = !out.empty() && (out.back() == '\n' || out.back() == '\r');
    for (const auto& reference : references) {
        if (written.contains(reference)) {
            continue;
        }
        if (ended) {
            out.append(reference).append(end);
        } else {
            if (!out.empty()) {
                out.append(end);
            }
            out.append(reference);
        }
    }
    write_file_atomic(path + BLACKLIST_FILE, out);
}

}  // namespace brenvik::enigma
