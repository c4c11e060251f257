#include "formats/enigma/blacklist.h"

#include <filesystem>

#include "base/files.h"
#include "base/text.h"
#include "formats/charset.h"
#include "model/identifiers.h"

namespace brenvik::enigma {
namespace {

constexpr const char* BLACKLIST_FILE = "blacklist";

}  // namespace

std::set<std::string> get_blacklist(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path + BLACKLIST_FILE, ec)) {
        return {};
    }
    std::string text = read_settings_lines(path, BLACKLIST_FILE);
    if (auto decoded = decode_settings_file(text, BLACKLIST_FILE)) {
        text = std::move(*decoded);
    }
    std::set<std::string> references;
    // Any of LF, CR LF and CR ends a line; trimming removes the CR of CR LF.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const auto line = trim(std::string_view(text).substr(start, end - start));
        if (!line.empty()) {
            references.emplace(line);
        }
        start = end + 1;
    }
    return references;
}

void write_blacklist(const std::string& path, const std::set<std::string>& references) {
    std::string out;
    bool first = true;
    for (const auto& reference : references) {
        if (!first) {
            out += '\n';
        }
        out += reference;
        first = false;
    }
    write_file_atomic(path + BLACKLIST_FILE, out);
}

}  // namespace brenvik::enigma
