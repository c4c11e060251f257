#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include "base/errors.h"
#include "base/log.h"

namespace brenvik {
namespace {

std::string system_message(const std::string& what, const std::string& path, int error) {
    return what + " '" + path + "': " + std::strerror(error);
}

std::string parent_folder(const std::string& path) {
    const auto pos = path.rfind(SEP);
    if (pos == std::string::npos) {
        return ".";
    }
    return pos == 0 ? std::string(1, SEP) : path.substr(0, pos);
}

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void refuse_size(const std::string& path, size_t max_size) {
    throw FileError("Cannot read '" + path + "': the file is larger than " + size_text(max_size) + ".");
}

// Opens `path` for reading without blocking on a FIFO and without taking a terminal; -1 with
// errno set on failure. `flags` adds to these.
int open_for_reading(const std::string& path, int flags) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
}

// A file's bytes read into a string.
class StringStore {
public:
    size_t capacity() const { return data_.size(); }
    char* data() { return data_.data(); }
    void grow(size_t capacity, size_t) { data_.resize(capacity); }
    std::string finish(size_t size) {
        data_.resize(size);
        return std::move(data_);
    }

private:
    std::string data_;
};

// A file's bytes read into a block that is not set first: a services database is ten megabytes,
// and zeroing them costs as much as reading the file a second time.
class BlockStore {
public:
    size_t capacity() const { return data_.size(); }
    char* data() { return data_.data(); }
    void grow(size_t capacity, size_t used) {
        ByteBlock bigger(capacity);
        if (used) {
            std::memcpy(bigger.data(), data_.data(), used);
        }
        data_ = std::move(bigger);
    }
    std::shared_ptr<TextBuffer> finish(size_t size) {
        return std::make_shared<TextBuffer>(std::move(data_), size);
    }

private:
    ByteBlock data_;
};

// The whole of the file open at `fd` (named `path` in errors), which must be a regular file.
template <class Store>
auto read_open_file(int fd, const std::string& path, size_t max_size, Store store) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        throw FileError(system_message("Cannot read", path, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError("Cannot read '" + path + "': it is not a regular file.");
    }
    if (info.st_size > 0 && static_cast<unsigned long long>(info.st_size) > max_size) {
        refuse_size(path, max_size);
    }
    // A regular file never blocks; the flag only kept the open from waiting on a FIFO.
    const int status = fcntl(fd, F_GETFL);
    if (status != -1) {
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    // Read straight into storage of the file's size: settings files run to megabytes, and
    // growing it chunk by chunk copies them over and over. The size is only a hint (the file may
    // change while it is read, and some files report none), so reading goes on to EOF, but never
    // past one byte over the limit.
    const size_t limit = max_size + 1;
    size_t size = 0;
    if (info.st_size > 0) {
        store.grow(static_cast<size_t>(info.st_size) + 1, 0);
    }
    for (;;) {
        if (size == store.capacity()) {
            store.grow(std::min(limit, std::max<size_t>(65536, store.capacity() * 2)), size);
        }
        const ssize_t n = read(fd, store.data() + size, store.capacity() - size);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(system_message("Cannot read", path, errno));
        }
        size += static_cast<size_t>(n);
        if (size > max_size) {
            refuse_size(path, max_size);
        }
    }
    return store.finish(size);
}

// Whether `path` (canonical) lies inside `folder` (canonical).
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

}  // namespace

std::string read_file(const std::string& path, size_t max_size) {
    const FileDescriptor fd(open_for_reading(path, 0));
    if (fd.get() < 0) {
        throw FileError(system_message("Cannot read", path, errno));
    }
    return read_open_file(fd.get(), path, max_size, StringStore());
}

namespace {

template <class Store>
auto read_settings_file_into(std::string_view folder, std::string_view name, Store store) {
    const std::string path = safe_join(folder.empty() ? std::string_view(".") : folder, name);
    // The file itself is opened without following a link, so what was checked is what is read.
    const FileDescriptor fd(open_for_reading(path, O_NOFOLLOW));
    if (fd.get() >= 0) {
        return read_open_file(fd.get(), path, MAX_READ_SIZE, std::move(store));
    }
    if (errno != ELOOP) {
        throw FileError(system_message("Cannot read", path, errno));
    }
    std::error_code ec;
    const auto target = std::filesystem::canonical(path, ec);
    if (ec) {
        throw FileError("Cannot read '" + path + "': " + ec.message());
    }
    const auto base = std::filesystem::canonical(path.substr(0, path.size() - name.size()), ec);
    if (ec || !is_inside(target, base)) {
        throw FileError("Cannot read '" + path + "': it is a link that leads out of its folder (to '" +
                        target.string() + "').");
    }
    const FileDescriptor target_fd(open_for_reading(target.string(), O_NOFOLLOW));
    if (target_fd.get() < 0) {
        throw FileError(system_message("Cannot read", path, errno));
    }
    return read_open_file(target_fd.get(), path, MAX_READ_SIZE, std::move(store));
}

}  // namespace

std::string read_settings_file(std::string_view folder, std::string_view name) {
    return read_settings_file_into(folder, name, StringStore());
}

namespace {

// How many letters mkstemp puts after the dot of a temporary's name.
constexpr size_t TEMPORARY_LETTERS = 6;

// Locks a temporary file just made, so that remove_abandoned_temporaries leaves it alone while
// the lock is held. False when that cleaner took the file for abandoned in the moment between
// its making and the lock: it removes the file, and the writer needs another.
bool lock_new_temporary(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            // Without locks on this file system the cleaner cannot take the lock either, and
            // leaves every temporary here alone.
            return errno != EWOULDBLOCK;
        }
    }
    struct stat info {};
    return fstat(fd, &info) == 0 && info.st_nlink > 0;
}

// A new temporary file beside `path`, locked for as long as its descriptor is open, with the
// permissions of the file it will replace: its open descriptor and name. Throws FileError.
std::pair<int, std::string> open_temporary(const std::string& path) {
    // A cleaner takes a file only in the moment before its lock: losing several in a row means
    // something else keeps taking them.
    constexpr int ATTEMPTS = 10;
    for (int attempt = 1;; ++attempt) {
        std::string temp = path + "." + std::string(TEMPORARY_LETTERS, 'X');
        const int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            throw FileError(system_message("Cannot write", path, errno));
        }
        if (!lock_new_temporary(fd)) {
            close(fd);  // the cleaner that holds it removes it
            if (attempt == ATTEMPTS) {
                throw FileError("Cannot write '" + path + "': its temporary files are taken away.");
            }
            continue;
        }
        struct stat existing {};
        mode_t mode = 0;
        if (stat(path.c_str(), &existing) == 0) {
            mode = existing.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        if (fchmod(fd, mode) != 0) {
            const int error = errno;
            unlink(temp.c_str());
            close(fd);
            throw FileError(system_message("Cannot write", path, error));
        }
        return {fd, std::move(temp)};
    }
}

// errno of the failed write, 0 when all was written.
int write_all(int fd, std::string_view data) {
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        written += static_cast<size_t>(n);
    }
    return 0;
}

// Writes `data` to a new temporary file beside `path`: its open descriptor and name. Throws
// FileError, leaving nothing behind.
std::pair<int, std::string> write_temporary(const std::string& path, std::string_view data) {
    auto temporary = open_temporary(path);
    if (const int error = write_all(temporary.first, data)) {
        unlink(temporary.second.c_str());
        close(temporary.first);
        throw FileError(system_message("Cannot write", path, error));
    }
    return temporary;
}

// The folders of the live DeferredFlush objects (writers may run on any thread).
std::mutex deferred_mutex;
std::multiset<std::string> deferred_folders;

std::string without_trailing_separator(std::string folder) {
    while (folder.size() > 1 && folder.back() == SEP) {
        folder.pop_back();
    }
    return folder;
}

// Whether a DeferredFlush leaves flushing the files directly inside `folder` to its owner.
bool flush_deferred(const std::string& folder) {
    const std::lock_guard lock(deferred_mutex);
    return !deferred_folders.empty() && deferred_folders.contains(without_trailing_separator(folder));
}

// Makes the renames in the folder durable.
void sync_folder(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
    std::tie(fd_, temp_) = open_temporary(path_);
    buffer_.reserve(BUFFER_SIZE);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0 || lock_fd_ >= 0) {
        unlink(temp_.c_str());
        release();
    }
}

void AtomicFile::release() {
    for (int* fd : {&fd_, &lock_fd_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

void AtomicFile::append(std::string_view data) {
    if (buffer_.size() + data.size() <= BUFFER_SIZE) {
        buffer_.append(data);
        return;
    }
    flush_buffer();
    if (data.size() >= BUFFER_SIZE) {
        write_out(data);
    } else {
        buffer_.append(data);
    }
}

void AtomicFile::flush_buffer() {
    write_out(buffer_);
    buffer_.clear();
}

void AtomicFile::write_out(std::string_view data) {
    if (fd_ < 0) {
        throw FileError("Cannot write " + path_ + ": the file is already closed.");
    }
    if (const int error = write_all(fd_, data)) {
        throw FileError(system_message("Cannot write", path_, error));
    }
}

bool AtomicFile::close_temporary() {
    flush_buffer();
    const auto fail = [&](int error) {
        unlink(temp_.c_str());
        release();
        throw FileError(system_message("Cannot write", path_, error));
    };
    const std::string folder = parent_folder(path_);
    const bool deferred = flush_deferred(folder);
    if (!deferred && fsync(fd_) != 0) {
        fail(errno);
    }
    // The lock stays with a copy of the descriptor until the rename, while closing this one still
    // reports a write that failed late (NFS tells it on close).
    lock_fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lock_fd_ < 0) {
        fail(errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        fail(errno);
    }
    return deferred;
}

void AtomicFile::commit() {
    const bool deferred = close_temporary();
    if (rename(temp_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        unlink(temp_.c_str());
        release();
        throw FileError(system_message("Cannot write", path_, error));
    }
    release();
    if (!deferred) {
        sync_folder(parent_folder(path_));
    }
}

void AtomicFile::commit_new() {
    const bool deferred = close_temporary();
    int error = 0;
    if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without that rename: a hard link is as exclusive.
            error = link(temp_.c_str(), path_.c_str()) == 0 ? 0 : errno;
            if (error == EPERM || error == ENOTSUP) {
                // Nor hard links (FAT): only a check first is left, racy but rarely needed.
                error = entry_exists(path_) ? EEXIST : rename(temp_.c_str(), path_.c_str()) == 0 ? 0 : errno;
            }
        }
        unlink(temp_.c_str());  // after a link, the name stays only at the target
    }
    release();
    if (error == EEXIST) {
        throw FileExistsError("Cannot write '" + path_ + "': the file already exists.");
    }
    if (error != 0) {
        throw FileError(system_message("Cannot write", path_, error));
    }
    if (!deferred) {
        sync_folder(parent_folder(path_));
    }
}

void write_file_atomic(const std::string& path, std::string_view data) {
    AtomicFile file(path);
    file.append(data);
    file.commit();
}

void write_files_atomic(const std::vector<std::pair<std::string, std::string_view>>& files) {
    std::vector<std::string> temps;
    temps.reserve(files.size());
    // One open file on each file system written to, to flush that file system with.
    std::map<dev_t, int> sync_fds;
    const auto close_sync_fds = [&] {
        for (const auto& [device, fd] : sync_fds) {
            close(fd);
        }
        sync_fds.clear();
    };
    const auto remove_temps = [&](size_t from) {
        for (size_t i = from; i < temps.size(); ++i) {
            unlink(temps[i].c_str());
        }
    };
    try {
        for (const auto& [path, data] : files) {
            auto [fd, temp] = write_temporary(path, data);
            temps.push_back(std::move(temp));
            struct stat info {};
            if (flush_deferred(parent_folder(path))) {
                // The owner of the folder flushes it as a whole.
                if (close(fd) != 0) {
                    throw FileError(system_message("Cannot write", path, errno));
                }
            } else if (fstat(fd, &info) != 0) {
                // Its file system is unknown: flush the file on its own.
                const bool synced = fsync(fd) == 0;
                const int error = errno;
                close(fd);
                if (!synced) {
                    throw FileError(system_message("Cannot write", path, error));
                }
            } else if (!sync_fds.count(info.st_dev)) {
                sync_fds.emplace(info.st_dev, fd);
            } else if (close(fd) != 0) {
                throw FileError(system_message("Cannot write", path, errno));
            }
        }
        // One flush per file system for all the files: a sync per file costs a journal commit
        // each, which for a save of a few hundred bouquet files is most of its time.
        for (const auto& [device, fd] : sync_fds) {
            if (syncfs(fd) != 0) {
                throw FileError(system_message("Cannot write", files.front().first, errno));
            }
        }
        close_sync_fds();
    } catch (...) {
        close_sync_fds();
        remove_temps(0);
        throw;
    }

    std::set<std::string> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        if (rename(temps[i].c_str(), files[i].first.c_str()) != 0) {
            const int error = errno;
            remove_temps(i);
            throw FileError(system_message("Cannot write", files[i].first, error));
        }
        if (const std::string folder = parent_folder(files[i].first); !flush_deferred(folder)) {
            folders.insert(folder);
        }
    }
    for (const auto& folder : folders) {
        sync_folder(folder);
    }
}

namespace {

// NAME + suffix + "." + what mkstemp puts in place of its six X's.
bool is_temporary_name(std::string_view entry, std::string_view target_suffix) {
    if (entry.size() < target_suffix.size() + TEMPORARY_LETTERS + 2) {
        return false;  // too short for a name of at least one character
    }
    const std::string_view letters = entry.substr(entry.size() - TEMPORARY_LETTERS);
    const std::string_view target = entry.substr(0, entry.size() - TEMPORARY_LETTERS - 1);
    return entry[target.size()] == '.' && target.ends_with(target_suffix) &&
           std::all_of(letters.begin(), letters.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// Removes the temporary file `name` of the folder open at `dir` (shown as `folder`) unless its
// writer lives, which it tells by holding the file's lock.
void remove_if_abandoned(int dir, const std::string& folder, const std::string& name) {
    const std::string shown = folder + name;
    const auto warn = [&](const std::string& what, int error) {
        log(system_message(what, shown, error), LogLevel::WARNING);
    };
    // Checked before it is opened, so that no device or FIFO of such a name is ever opened.
    struct stat named {};
    if (fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
        return;
    }
    const FileDescriptor fd(
        openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT && errno != ELOOP) {
            warn("Cannot check the temporary file", errno);
        }
        return;
    }
    struct stat opened {};
    if (fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return;
    }
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            warn("Cannot tell whether a writer still holds", errno);
        }
        return;  // a live writer's
    }
    // The name may have changed hands since it was opened: another cleaner removed the file and a
    // writer made a new one of the same name.
    if (fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        return;
    }
    if (unlinkat(dir, name.c_str(), 0) != 0) {
        if (errno != ENOENT) {
            warn("Cannot remove the abandoned temporary file", errno);
        }
        return;
    }
    log("Removed the abandoned temporary file '" + shown + "'.", LogLevel::INFO);
}

}  // namespace

void remove_abandoned_temporaries(const std::string& folder, std::string_view target_suffix) {
    const std::string shown = as_folder(folder.empty() ? std::string_view(".") : folder);
    const int dir = open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        if (errno != ENOENT) {
            log(system_message("Cannot look for abandoned temporary files in", shown, errno),
                LogLevel::WARNING);
        }
        return;
    }
    DIR* entries = fdopendir(dir);
    if (!entries) {
        log(system_message("Cannot look for abandoned temporary files in", shown, errno), LogLevel::WARNING);
        close(dir);
        return;
    }
    // Read whole before any removal, which would leave readdir free to skip or repeat entries.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(entries)) {
        if (is_temporary_name(entry->d_name, target_suffix)) {
            names.emplace_back(entry->d_name);
        }
    }
    for (const auto& name : names) {
        remove_if_abandoned(dirfd(entries), shown, name);
    }
    closedir(entries);
}

DeferredFlush::DeferredFlush(const std::string& folder) : folder_(without_trailing_separator(folder)) {
    const std::lock_guard lock(deferred_mutex);
    deferred_folders.insert(folder_);
}

DeferredFlush::~DeferredFlush() {
    const std::lock_guard lock(deferred_mutex);
    deferred_folders.erase(deferred_folders.find(folder_));
}

std::string read_settings_lines(std::string_view folder, std::string_view name) {
    std::string text = read_settings_file(folder, name);
    refuse_long_lines(text, as_folder(folder.empty() ? std::string_view(".") : folder) + std::string(name));
    return text;
}

std::shared_ptr<TextBuffer> read_settings_text(std::string_view folder, std::string_view name) {
    auto text = read_settings_file_into(folder, name, BlockStore());
    refuse_long_lines(text->text(),
                      as_folder(folder.empty() ? std::string_view(".") : folder) + std::string(name));
    return text;
}

void refuse_long_lines(std::string_view text, const std::string& path, size_t max_size) {
    // memchr finds the LF ends fast; only a stretch too long for a line is searched for CR ends.
    size_t start = 0;
    while (text.size() - start > max_size) {
        const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
        const size_t end =
            found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : text.size();
        for (size_t at = start; end - at > max_size;) {
            const auto cr = text.substr(0, end).find('\r', at);
            if (cr == std::string_view::npos || cr - at > max_size) {
                // Counted only now: the number of the line, LF, CR LF and CR each ending one.
                size_t line = 1;
                for (size_t i = 0; i < at; ++i) {
                    line += text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n') ? 1 : 0;
                }
                throw FileError("Cannot read '" + path + "': line " + std::to_string(line) +
                                " is longer than " + size_text(max_size) + ".");
            }
            at = cr + 1;
        }
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
}

bool entry_exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool is_safe_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string safe_join(std::string_view folder, std::string_view name) {
    if (!is_safe_name(name)) {
        std::string shown;
        for (char c : name) {
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        }
        throw UnsafePathError("Refused file name outside its folder: '" + shown + "'");
    }
    return as_folder(folder) + std::string(name);
}

std::string as_folder(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    std::string out(path);
    while (out.size() > 1 && out.back() == SEP) {
        out.pop_back();
    }
    if (out.back() != SEP) {
        out += SEP;
    }
    return out;
}

void make_folders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        throw FileError("Cannot create folder '" + path + "': " + ec.message());
    }
}

std::string size_text(size_t bytes) {
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes) + " bytes";
}

}  // namespace brenvik
