/*
 * File operations on a picon folder: renaming one picon, copying an image onto several picon
 * names, moving picons into a backup folder, and listing the picons no record names. Moves go
 * through move_exclusive, which does not replace an existing target. It tries a no-replace rename
 * first, falls back to a hard link followed by an unlink where the kernel or file system does not
 * support that flag, and to a copy that fails on an existing file when the two paths are on
 * different file systems. Each name must pass is_safe_name before it is joined to a folder, and a
 * name repeated in a list is handled once.
 */
#include "document/picons.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "base/errors.h"
#include "base/files.h"
#include "document/document.h"

namespace brenvik::document {

namespace {

// Moves `from` to `to` unless `to` exists; false when it does.
bool move_exclusive(const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE the call fails with EEXIST instead of replacing `to`; EINVAL or ENOSYS
    // mean the flag is not supported here.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    int failure = errno;
    if (failure == EINVAL || failure == ENOSYS) {
        // link also fails with EEXIST on an existing target, so the fallback keeps the no-replace
        // rule; the source name is removed only after the link succeeds.
        if (link(from.c_str(), to.c_str()) == 0) {
            unlink(from.c_str());
            return true;
        }
        // From here failure holds link's error, so an EEXIST or EXDEV from link is handled by the
        // checks below.
        failure = errno;
    }
    if (failure == EEXIST) {
        return false;
    }
    if (failure == EXDEV) {
        // Another file system: a copy made exclusively, then the original goes.
        std::error_code error;
        // copy_options::none makes copy_file fail rather than overwrite an existing target; the
        // source is removed only after a successful copy.
        if (std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error)) {
            unlink(from.c_str());
            return true;
        }
        // A failed copy with the target present counts as a taken name; any other copy failure is
        // thrown.
        if (std::filesystem::exists(to)) {
            return false;
        }
        throw FileError("Cannot move " + from + ": " + error.message());
    }
    throw FileError("Cannot move " + from + ": " + std::strerror(failure));
}

}  // namespace

PiconRename rename_picon(const std::string& folder, const std::string& old_id, const std::string& new_id) {
    // Equal names, names that are not plain file names, and names not ending in ".png" are refused
    // before any file is touched.
    if (old_id == new_id || !is_safe_name(old_id) || !is_safe_name(new_id) || !old_id.ends_with(".png") ||
        !new_id.ends_with(".png")) {
        return PiconRename::NONE;
    }
    std::error_code error;
    const std::string from = safe_join(folder, old_id);
    // Errors from these checks land in error and make the check false, so a folder or file that
    // cannot be examined also gives NONE.
    if (!std::filesystem::is_directory(folder, error) || !std::filesystem::is_regular_file(from, error)) {
        return PiconRename::NONE;
    }
    return move_exclusive(from, safe_join(folder, new_id)) ? PiconRename::RENAMED : PiconRename::TARGET_TAKEN;
}

std::vector<std::string> assign_picon(const std::string& source, const std::string& folder,
                                      const std::vector<std::string>& picon_ids) {
    std::error_code error;
    if (!source.ends_with(".png") || !std::filesystem::is_regular_file(source, error)) {
        throw EditError("No png file is selected!");
    }
    // The image is read once, then written under each name.
    const std::string image = read_file(source);
    make_folders(folder);
    // A target that is the source file itself is skipped so the copy cannot write over its own
    // source; when equivalent fails, for example because the target does not exist yet, the result
    // is false and the copy goes ahead.
    const auto same = [&](const std::string& target) {
        std::error_code ignored;
        return std::filesystem::equivalent(source, target, ignored);
    };
    std::vector<std::string> written;
    std::set<std::string> done;
    for (const auto& id : picon_ids) {
        // done.insert reports false for a name already handled, so repeats are skipped.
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

std::vector<std::string> remove_picons(const std::string& folder, const std::string& backup_folder,
                                       const std::vector<std::string>& picon_ids) {
    std::vector<std::string> moved;
    std::set<std::string> done;
    for (const auto& id : picon_ids) {
        if (!is_safe_name(id) || !done.insert(id).second) {
            continue;
        }
        const std::string from = safe_join(folder, id);
        std::error_code error;
        if (!std::filesystem::is_regular_file(from, error)) {
            continue;
        }
        // The backup folder is made only once there is a file to move into it.
        make_folders(backup_folder);
        const auto dot = id.rfind('.');
        const std::string stem = dot == std::string::npos ? id : id.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : id.substr(dot);
        // Tries the plain name, then NAME-1, NAME-2 and so on until a move succeeds. Example: with
        // "a.png" and "a-1.png" already backed up, the file goes to "a-2.png"; a name without a
        // dot gets the suffix at its end. The loop ends only on a successful move or a FileError.
        for (int number = 0;; ++number) {
            const std::string name = number == 0 ? id : stem + "-" + std::to_string(number) + extension;
            const std::string to = safe_join(backup_folder, name);
            if (move_exclusive(from, to)) {
                moved.push_back(to);
                break;
            }
        }
    }
    return moved;
}

std::vector<std::string> unused_picons(const Document& document, const std::string& folder) {
    std::set<std::string_view> named;
    // Records with no picon id add nothing, so an empty name never counts as in use.
    for (const auto& record : document.records()) {
        if (!record.picon_id().empty()) {
            named.insert(record.picon_id());
        }
    }
    std::vector<std::string> unused;
    std::error_code error;
    // Only the folder's top level is read; a missing folder or any error while iterating ends the
    // scan and returns the names found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".png") && it->is_regular_file(error) && !named.contains(name)) {
            unused.push_back(name);
        }
    }
    // The names are sorted because directory iteration order is unspecified.
    std::sort(unused.begin(), unused.end());
    return unused;
}

}  // namespace brenvik::document
