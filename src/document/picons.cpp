#include "document/picons.h"

#include <filesystem>
#include <set>

#include "base/errors.h"
#include "base/files.h"

namespace brenvik::document {

std::vector<std::string> assign_picon(const std::string& source, const std::string& folder,
                                      const std::vector<std::string>& picon_ids) {
    std::error_code error;
    if (!source.ends_with(".png") || !std::filesystem::is_regular_file(source, error)) {
        throw EditError("No png file is selected!");
    }
    const std::string image = read_file(source);
    make_folders(folder);
    const auto same = [&](const std::string& target) {
        std::error_code ignored;
        return std::filesystem::equivalent(source, target, ignored);
    };
    std::vector<std::string> written;
    std::set<std::string> done;
    for (const auto& id : picon_ids) {
        if (!is_safe_name(id) || !done.insert(id).second) {
            continue;
        }
        const std::string target = safe_join(folder, id);
        if (same(target)) {
            continue;
        }
        write_file_atomic(target, image);
        written.push_back(target);
    }
    return written;
}

}  // namespace brenvik::document
