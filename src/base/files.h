#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_buffer.h"

namespace brenvik {

inline constexpr char SEP = '/';

// The largest file a reader takes in: far above any real settings file (the largest services
// database seen is about 10 MB) and far below what would exhaust the memory.
inline constexpr size_t MAX_READ_SIZE = size_t{256} << 20;

// Reads a whole regular file as bytes. Throws FileError naming the path: with the system's
// message, for anything but a regular file (a FIFO or a device is refused without blocking), and
// for a file of more than `max_size` bytes, also one that grows past it while it is read.
std::string read_file(const std::string& path, size_t max_size = MAX_READ_SIZE);

// A size limit as messages name it: "512 MB", or "1000 bytes" when it is no whole number of MB.
std::string size_text(size_t bytes);

// Reads the file `name` of the settings folder `folder` as read_file does. A symbolic link is
// followed only to a file inside the folder (receivers keep lamedb as a link to a file beside
// it); a link that leads anywhere else is refused with FileError. `name` must be a plain entry
// name (UnsafePathError otherwise, as for safe_join).
std::string read_settings_file(std::string_view folder, std::string_view name);

// Replaces `path` with `data` so that readers see either the old or the new file, never a partial
// one: the data goes to a temporary file beside it, is flushed, then renamed over the target.
// An existing file's permissions are kept. Throws FileError; the target is untouched then.
void write_file_atomic(const std::string& path, std::string_view data);

// Writes a file in pieces with the guarantees of write_file_atomic: the pieces go through a
// buffer into a temporary file beside `path`, and commit() flushes it to disk and renames it over
// the target. Dropped without a commit (or when a write fails), the temporary file is removed and
// the target stays as it was. The temporary file is locked (flock) from its making until it is
// renamed or removed, which tells remove_abandoned_temporaries that its writer lives. Throws
// FileError.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    void append(std::string_view data);
    void push_back(char c) {
        if (buffer_.size() == BUFFER_SIZE) {
            flush_buffer();
        }
        buffer_.push_back(c);
    }
    void commit();
    // commit() for a file that must be new: an existing file (also one that another process
    // makes meanwhile) is never replaced, FileExistsError is thrown instead.
    void commit_new();

private:
    static constexpr size_t BUFFER_SIZE = 1 << 16;

    // Flushes and closes the temporary file; the descriptor is gone after it in every case. True
    // when a DeferredFlush leaves the flushing to its owner (then the folder is not synced either).
    bool close_temporary();

    void flush_buffer();
    void write_out(std::string_view data);
    // Closes both descriptors, which lets go of the lock.
    void release();

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    int lock_fd_ = -1;  // holds the lock from the closing of fd_ until the rename
    std::string buffer_;
};

// Replaces several files (path, data) the same way, flushing them to disk together. When writing
// any of them fails, none is replaced; only a failing rename (after every file is safely written)
// can leave the earlier ones replaced and the rest not. Each temporary file is locked only while
// it is written: a save of hundreds of files cannot keep them all open until the renames.
// Throws FileError.
void write_files_atomic(const std::vector<std::pair<std::string, std::string_view>>& files);

// Removes from `folder` the temporary files of atomic writes that were killed before their
// rename: regular files named NAME + `target_suffix` + "." + six letters or digits, as mkstemp
// makes them, whose lock nobody holds. A live AtomicFile in any process holds the lock of its own,
// so it is never disturbed; write_files_atomic does not hold it up to the rename, so this is no
// cleaner for the folders it writes. Never throws: a file that cannot be checked or removed stays,
// with a warning in the log, and so does everything in a folder that cannot be read.
void remove_abandoned_temporaries(const std::string& folder, std::string_view target_suffix);

// While one lives, the atomic writes above leave flushing the files they put directly inside
// `folder`, and the folder itself, to its owner, which flushes the whole file system once: a
// FileSetUpdate, whose commit makes every staged file durable with one sync, so that no file is
// flushed twice and no file costs a flush of its own.
class DeferredFlush {
public:
    explicit DeferredFlush(const std::string& folder);
    DeferredFlush(const DeferredFlush&) = delete;
    DeferredFlush& operator=(const DeferredFlush&) = delete;
    ~DeferredFlush();

private:
    std::string folder_;
};

// The longest line a settings file of lines may hold: far above any real one (a bouquet entry with
// a long stream address runs to a few kilobytes), so that a damaged file of one endless line is
// refused before its line is copied about.
inline constexpr size_t MAX_LINE_SIZE = size_t{1} << 20;

// read_settings_file for a file of lines (LF, CR LF or CR ends): also refuses, with FileError
// naming the file and the line, a line longer than MAX_LINE_SIZE.
std::string read_settings_lines(std::string_view folder, std::string_view name);

// read_settings_lines into a TextBuffer for records to point into; the bytes go straight into it.
std::shared_ptr<TextBuffer> read_settings_text(std::string_view folder, std::string_view name);

// Throws that FileError, naming `path`, when the text holds a line longer than `max_size`.
void refuse_long_lines(std::string_view text, const std::string& path, size_t max_size = MAX_LINE_SIZE);

// Whether anything stands at `path`: a file of any kind, or a link, even one that leads nowhere.
bool entry_exists(const std::string& path);

// `folder` + `name` for a name that comes from outside (a file, a server, an archive). Refuses,
// with UnsafePathError, any name that is not a plain entry of the folder: empty, "." or "..",
// holding a separator or NUL, or absolute.
std::string safe_join(std::string_view folder, std::string_view name);

// Whether `name` is a plain entry name as safe_join accepts it.
bool is_safe_name(std::string_view name);

// The folder path with exactly one trailing separator (empty stays empty).
std::string as_folder(std::string_view path);

// Creates the folder and its parents. Throws FileError.
void make_folders(const std::string& path);

}  // namespace brenvik
