#include "base/file_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/log.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

constexpr const char* JOURNAL = ".brenvik-journal";
constexpr const char* JOURNAL_HEADER = "brenvik file set 1";
constexpr const char* INSIDE_PREFIX = ".brenvik-set-";
constexpr size_t SUFFIX_LENGTH = 8;
// Two updates of one folder wait for each other; a lock held longer than this is a stuck process.
constexpr auto LOCK_WAIT = std::chrono::seconds(30);

std::string failure(const std::string& what, const std::string& path, int error) {
    return what + " '" + path + "': " + std::strerror(error);
}

std::string beside_prefix(const std::string& name) {
    return "." + name + ".brenvik-set-";
}

bool is_staging_name(std::string_view entry, std::string_view prefix) {
    return entry.size() == prefix.size() + SUFFIX_LENGTH && entry.starts_with(prefix);
}

// The folder as an absolute path without a trailing separator, and its parent.
std::pair<std::string, std::string> split_folder(const std::string& folder) {
    if (folder.empty()) {
        throw FileError("No folder given.");
    }
    // A folder reached through a link is updated where it lives: swapping the link itself would
    // leave the linked folder behind.
    std::error_code ec;
    fs::path path = fs::weakly_canonical(fs::absolute(fs::path(folder)), ec);
    if (ec) {
        path = fs::absolute(fs::path(folder)).lexically_normal();
    }
    std::string text = path.string();
    while (text.size() > 1 && text.back() == SEP) {
        text.pop_back();
    }
    path = text;
    return {text, path.parent_path().string()};
}

std::string name_of(const std::string& folder) {
    return fs::path(folder).filename().string();
}

// The entries of a folder (without "." and ".."); none when it cannot be read.
std::vector<std::string> entries_of(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    closedir(dir);
    return names;
}

// A new folder `prefix` + a random suffix inside `where`, with the mode a new folder gets (the
// umask applies), so a folder that is renamed into place looks like any folder the user makes.
std::string make_staging(const std::string& where, const std::string& prefix) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 random(device());
    std::uniform_int_distribution<size_t> pick(0, sizeof(LETTERS) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = as_folder(where) + prefix;
        for (size_t i = 0; i < SUFFIX_LENGTH; ++i) {
            path += LETTERS[pick(random)];
        }
        if (mkdir(path.c_str(), 0777) == 0) {
            return path;
        }
        if (errno != EEXIST) {
            throw FileError(failure("Cannot create a temporary folder in", where, errno));
        }
    }
    throw FileError("Cannot create a temporary folder in '" + where + "'.");
}

void sync_path(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Flushes every file written into the staging folder with one call per file system.
void sync_staging(const std::string& staging) {
    const int fd = open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw FileError(failure("Cannot open", staging, errno));
    }
    const bool ok = syncfs(fd) == 0;
    const int error = errno;
    close(fd);
    if (!ok) {
        throw FileError(failure("Cannot write", staging, error));
    }
}

void remove_tree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        log("Cannot remove the temporary folder '" + path + "': " + ec.message(), LogLevel::WARNING);
    }
}

// Whether `folder` is where a file system is mounted: it cannot be renamed, and nothing can be
// renamed into it from its parent.
bool is_mount_root(const std::string& folder, const std::string& parent) {
    if (folder == parent) {
        return true;
    }
    struct statx inner {};
    struct statx outer {};
    if (statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &inner) == 0 &&
        statx(AT_FDCWD, parent.c_str(), 0, STATX_MNT_ID, &outer) == 0 && (inner.stx_mask & STATX_MNT_ID) &&
        (outer.stx_mask & STATX_MNT_ID)) {
        return inner.stx_mnt_id != outer.stx_mnt_id;
    }
    struct stat a {};
    struct stat b {};
    return stat(folder.c_str(), &a) != 0 || stat(parent.c_str(), &b) != 0 || a.st_dev != b.st_dev;
}

// Whether every entry is a file or a link, which a folder swap can carry over.
bool holds_only_files(const std::string& folder) {
    for (const auto& name : entries_of(folder)) {
        struct stat info {};
        if (lstat((folder + SEP + name).c_str(), &info) != 0 ||
            !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
            return false;
        }
    }
    return true;
}

// Holds an exclusive lock on the folder that holds the updated folder, so that an update never
// takes another one's staging folder for a left-over.
int lock_folder(const std::string& parent) {
    const int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;  // nothing to lock where nothing can be written either
    }
    const auto until = std::chrono::steady_clock::now() + LOCK_WAIT;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return fd;  // a file system without locks: go on unlocked
        }
        if (std::chrono::steady_clock::now() > until) {
            close(fd);
            throw FileError("Another program is updating the files in '" + parent + "'.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fd;
}

void unlock_folder(int fd) {
    if (fd >= 0) {
        close(fd);  // releases the lock
    }
}

struct Journal {
    std::string staging;  // relative to the folder
    std::vector<std::string> put;
    std::vector<std::string> remove;
};

std::string journal_text(const Journal& journal) {
    std::string text = std::string(JOURNAL_HEADER) + "\nstaging " + journal.staging + "\n";
    for (const auto& name : journal.put) {
        text += "put " + name + "\n";
    }
    for (const auto& name : journal.remove) {
        text += "remove " + name + "\n";
    }
    return text;
}

// A journal as written by journal_text; nullopt for anything else, including a staging folder or
// a name that would lead out of the folder.
std::optional<Journal> parse_journal(const std::string& text, const std::string& folder_name) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != JOURNAL_HEADER || !std::getline(in, line) ||
        !line.starts_with("staging ")) {
        return std::nullopt;
    }
    Journal journal;
    journal.staging = line.substr(8);
    const bool inside = is_staging_name(journal.staging, INSIDE_PREFIX);
    const bool beside =
        journal.staging.starts_with("../") &&
        is_staging_name(std::string_view(journal.staging).substr(3), beside_prefix(folder_name));
    if (!inside && !beside) {
        return std::nullopt;
    }
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        const std::string name = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (!is_safe_name(name) || name == JOURNAL) {
            return std::nullopt;
        }
        if (line.starts_with("put ")) {
            journal.put.push_back(name);
        } else if (line.starts_with("remove ")) {
            journal.remove.push_back(name);
        } else {
            return std::nullopt;
        }
    }
    return journal;
}

// Moves the staged files in and removes the dropped ones. Each step can be repeated, so a run
// killed halfway is finished by the next one from the same journal.
void apply_journal(const std::string& folder, const Journal& journal) {
    const std::string staging = folder + SEP + journal.staging;
    for (const auto& name : journal.put) {
        const std::string from = staging + SEP + name;
        if (rename(from.c_str(), (folder + SEP + name).c_str()) != 0 && errno != ENOENT) {
            throw FileError(failure("Cannot move into place", folder + SEP + name, errno));
        }
    }
    for (const auto& name : journal.remove) {
        if (unlink((folder + SEP + name).c_str()) != 0 && errno != ENOENT) {
            throw FileError(failure("Cannot remove", folder + SEP + name, errno));
        }
    }
    sync_path(folder);
    remove_tree(staging);
    unlink((folder + SEP + JOURNAL).c_str());
    sync_path(folder);
}

void recover_locked(const std::string& folder, const std::string& parent) {
    const std::string name = name_of(folder);
    const std::string journal_path = folder + SEP + JOURNAL;
    struct stat info {};
    if (lstat(journal_path.c_str(), &info) == 0) {
        std::string text;
        if (S_ISREG(info.st_mode)) {
            text = read_file(journal_path);
        }
        if (const auto journal = parse_journal(text, name)) {
            log("Finishing the interrupted update of '" + folder + "'.", LogLevel::WARNING);
            apply_journal(folder, *journal);
        } else {
            log("Ignoring an unreadable update journal in '" + folder + "'.", LogLevel::WARNING);
            unlink(journal_path.c_str());
        }
    }
    for (const auto& entry : entries_of(folder)) {
        // Staging folders, and the side file of a journal whose writing was cut off.
        if (is_staging_name(entry, INSIDE_PREFIX) ||
            (entry.starts_with(std::string(JOURNAL) + ".") && entry.size() == std::strlen(JOURNAL) + 7)) {
            remove_tree(folder + SEP + entry);
        }
    }
    if (!name.empty()) {
        for (const auto& entry : entries_of(parent)) {
            if (is_staging_name(entry, beside_prefix(name))) {
                remove_tree(parent + SEP + entry);
            }
        }
    }
}

// The permissions of the file the staged one replaces, so a save keeps what the user set.
void keep_mode(const std::string& staged, const std::string& existing) {
    struct stat info {};
    if (stat(existing.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        chmod(staged.c_str(), info.st_mode & 07777);
    }
}

// Whether two regular files hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0 || !S_ISREG(first.st_mode) ||
        !S_ISREG(second.st_mode) || first.st_size != second.st_size) {
        return false;
    }
    try {
        return read_file(a) == read_file(b);
    } catch (const FileError&) {
        return false;
    }
}

// A staged file that holds what the file it replaces holds becomes that file again (a link to
// it): a save that changes nothing in a file leaves its bytes, its time and its inode as they were,
// so tools that watch or copy the folder see no change. Where no link can be made, the staged
// copy stays.
void keep_unchanged(const std::string& staging, const std::string& folder) {
    for (const auto& name : entries_of(staging.substr(0, staging.size() - 1))) {
        const std::string staged = staging + name;
        const std::string existing = folder + SEP + name;
        struct stat info {};
        if (lstat(existing.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !same_bytes(staged, existing)) {
            continue;
        }
        const std::string linked = staged + ".same";
        if (link(existing.c_str(), linked.c_str()) == 0 && rename(linked.c_str(), staged.c_str()) != 0) {
            unlink(linked.c_str());
        }
    }
}

}  // namespace

FileSetUpdate::FileSetUpdate(const std::string& folder, FileSetMember old_set)
    : old_set_(std::move(old_set)) {
    std::tie(folder_, parent_) = split_folder(folder);
    make_folders(parent_);
    lock_fd_ = lock_folder(parent_);
    try {
        recover_locked(folder_, parent_);
        struct stat info {};
        if (stat(folder_.c_str(), &info) != 0) {
            mode_ = Mode::NEW;
        } else if (!S_ISDIR(info.st_mode)) {
            throw FileError("Not a folder: '" + folder_ + "'");
        } else if (is_mount_root(folder_, parent_) || !holds_only_files(folder_)) {
            mode_ = Mode::JOURNAL;
        } else {
            mode_ = Mode::SWAP;
        }
        if (mode_ == Mode::SWAP) {
            try {
                staging_ = make_staging(parent_, beside_prefix(name_of(folder_)));
            } catch (const FileError&) {
                // A folder of the user's inside one that only root may change.
                mode_ = Mode::JOURNAL;
            }
        }
        if (mode_ == Mode::NEW) {
            staging_ = make_staging(parent_, beside_prefix(name_of(folder_)));
        } else if (mode_ == Mode::JOURNAL) {
            staging_ = make_staging(folder_, INSIDE_PREFIX);
        }
        staging_ = as_folder(staging_);
        deferred_flush_.emplace(staging_);
    } catch (...) {
        unlock_folder(lock_fd_);
        throw;
    }
}

FileSetUpdate::~FileSetUpdate() {
    if (!done_ && !staging_.empty()) {
        remove_tree(staging_);
    }
    unlock_folder(lock_fd_);
}

void FileSetUpdate::commit() {
    if (done_) {
        throw FileError("The files of '" + folder_ + "' are already in place.");
    }
    if (mode_ != Mode::NEW) {
        keep_unchanged(staging_, folder_);
    }
    sync_staging(staging_);
    if (mode_ == Mode::NEW) {
        const std::string staged = staging_.substr(0, staging_.size() - 1);
        if (rename(staged.c_str(), folder_.c_str()) == 0) {
            sync_path(parent_);
            done_ = true;
            return;
        }
        // Somebody made the folder meanwhile: put the files into it like into any folder.
        journal_in();
    } else if (mode_ == Mode::SWAP) {
        swap_in();
    } else {
        journal_in();
    }
    done_ = true;
}

void FileSetUpdate::swap_in() {
    const std::string staged = staging_.substr(0, staging_.size() - 1);
    std::set<std::string> written;
    for (const auto& name : entries_of(staged)) {
        written.insert(name);
    }
    bool complete = true;
    for (const auto& name : entries_of(folder_)) {
        const std::string existing = folder_ + SEP + name;
        if (written.contains(name)) {
            keep_mode(staging_ + name, existing);
            continue;
        }
        if (old_set_ && old_set_(name)) {
            continue;
        }
        struct stat info {};
        if (lstat(existing.c_str(), &info) != 0) {
            continue;  // gone meanwhile
        }
        bool carried = false;
        if (S_ISREG(info.st_mode)) {
            carried = link(existing.c_str(), (staging_ + name).c_str()) == 0;
        } else if (S_ISLNK(info.st_mode)) {
            std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
            const ssize_t length = readlink(existing.c_str(), target.data(), target.size());
            carried = length >= 0 && static_cast<size_t>(length) < target.size() &&
                      symlink(target.substr(0, static_cast<size_t>(length)).c_str(),
                              (staging_ + name).c_str()) == 0;
        }
        if (!carried) {
            complete = false;
            break;
        }
    }
    struct stat folder_info {};
    if (complete && stat(folder_.c_str(), &folder_info) == 0) {
        chmod(staged.c_str(), folder_info.st_mode & 07777);
        sync_path(staged);
        if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, folder_.c_str(), RENAME_EXCHANGE) == 0) {
            sync_path(parent_);
            // The staging name now holds the old folder.
            remove_tree(staged);
            return;
        }
    }
    // No hard links, no exchange on this file system, or a folder that appeared meanwhile: move
    // the new files in one by one under a journal. The links made so far are dropped with the
    // staging folder.
    journal_in();
}

void FileSetUpdate::journal_in() {
    const std::string staged = staging_.substr(0, staging_.size() - 1);
    make_folders(folder_);
    Journal journal;
    journal.staging =
        staged.starts_with(folder_ + SEP) ? staged.substr(folder_.size() + 1) : "../" + name_of(staged);
    std::set<std::string> written;
    for (const auto& name : entries_of(staged)) {
        struct stat existing {};
        struct stat staged_info {};
        // Only what the writer made: the links a failed swap left, and the files the new set
        // holds unchanged (keep_unchanged), are the same files as in the folder. The latter
        // belong to the new set: they stay.
        if (lstat((staging_ + name).c_str(), &staged_info) == 0 &&
            lstat((folder_ + SEP + name).c_str(), &existing) == 0 && existing.st_ino == staged_info.st_ino &&
            existing.st_dev == staged_info.st_dev) {
            written.insert(name);
            continue;
        }
        keep_mode(staging_ + name, folder_ + SEP + name);
        written.insert(name);
        journal.put.push_back(name);
    }
    if (old_set_) {
        for (const auto& name : entries_of(folder_)) {
            struct stat info {};
            if (!written.contains(name) && name != JOURNAL && old_set_(name) &&
                lstat((folder_ + SEP + name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
                journal.remove.push_back(name);
            }
        }
    }
    write_file_atomic(folder_ + SEP + JOURNAL, journal_text(journal));
    // From here on the update is decided: when moving fails halfway, the staged files stay for
    // the next run to finish with.
    done_ = true;
    apply_journal(folder_, journal);
}

void recover_file_set(const std::string& folder) {
    const auto [path, parent] = split_folder(folder);
    struct stat info {};
    if (stat(parent.c_str(), &info) != 0) {
        return;
    }
    const int fd = lock_folder(parent);
    try {
        recover_locked(path, parent);
    } catch (...) {
        unlock_folder(fd);
        throw;
    }
    unlock_folder(fd);
}

}  // namespace brenvik
