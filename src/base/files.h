#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik {

inline constexpr char SEP = '/';

// Reads a whole file as bytes. Throws FileError with the system's message.
std::string read_file(const std::string& path);

// Replaces `path` with `data` so that readers see either the old or the new file, never a partial
// one: the data goes to a temporary file beside it, is flushed, then renamed over the target.
// An existing file's permissions are kept. Throws FileError; the target is untouched then.
void write_file_atomic(const std::string& path, std::string_view data);

// Writes a file in pieces with the guarantees of write_file_atomic: the pieces go through a
// buffer into a temporary file beside `path`, and commit() flushes it to disk and renames it over
// the target. Dropped without a commit (or when a write fails), the temporary file is removed and
// the target stays as it was. Throws FileError.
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

private:
    static constexpr size_t BUFFER_SIZE = 1 << 16;

    void flush_buffer();
    void write_out(std::string_view data);

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    std::string buffer_;
};

// Replaces several files (path, data) the same way, flushing them to disk together. When writing
// any of them fails, none is replaced; only a failing rename (after every file is safely written)
// can leave the earlier ones replaced and the rest not. Throws FileError.
void write_files_atomic(const std::vector<std::pair<std::string, std::string_view>>& files);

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
