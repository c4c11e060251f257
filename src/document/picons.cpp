#include "document/picons.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

PiconRename rename_picon(const std::string& folder, const std::string& old_id, const std::string& new_id) {
    if (old_id == new_id || !is_safe_name(old_id) || !is_safe_name(new_id) || !old_id.ends_with(".png") ||
        !new_id.ends_with(".png")) {
        return PiconRename::NONE;
    }
    std::error_code error;
    const std::string from = safe_join(folder, old_id);
    if (!std::filesystem::is_directory(folder, error) || !std::filesystem::is_regular_file(from, error)) {
        return PiconRename::NONE;
    }
    const std::string to = safe_join(folder, new_id);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return PiconRename::RENAMED;
    }
    int failure = errno;
    if (failure == EINVAL || failure == ENOSYS) {
        // A file system without that rename: a hard link is as exclusive.
        if (link(from.c_str(), to.c_str()) == 0) {
            unlink(from.c_str());
            return PiconRename::RENAMED;
        }
        failure = errno;
    }
    if (failure == EEXIST) {
        return PiconRename::TARGET_TAKEN;
    }
    throw FileError("Cannot rename " + from + ": " + std::strerror(failure));
}

}  // namespace brenvik::document
