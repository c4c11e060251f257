/*
 * Unpacks zip and tar archives, gzip-compressed or not, flat into a new temporary folder under
 * limits on member count, member size and total size; lists member names; and writes zip files
 * through an AtomicFile. Source opens the archive by descriptor, makes sure it is a regular file
 * and counts each header it walks; Extraction drives a Source and writes every regular member
 * under its base name, relative to a descriptor of the target folder. The zip writer hands its
 * bytes to a callback that stores any exception in a ZipSink, and that exception is rethrown once
 * libarchive returns. TempFolder owns a path ending in the separator and removes the folder when
 * destroyed or assigned over.
 */
#include "base/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/files.h"

namespace brenvik {
namespace {

using Reader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

std::string as_folder(std::string path) {
    // An empty path becomes the separator alone.
    if (path.empty() || path.back() != SEP) {
        path += SEP;
    }
    return path;
}

// The last part of a member's name; what follows a trailing separator is empty.
std::string_view base_name(std::string_view name) {
    // "a/b/c.tv" gives "c.tv", "c.tv" stays as it is, and "dir/" gives "".
    const auto pos = name.rfind(SEP);
    return pos == std::string_view::npos ? name : name.substr(pos + 1);
}

// Owns one descriptor and closes it if it is not negative; copying is deleted, and with no move
// declared it cannot be moved either.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens `name` (relative to the folder `at`); FileError names `shown` and the system's reason.
int open_or_throw(int at, const std::string& name, int flags, const std::string& shown) {
    // O_CLOEXEC is always added; the 0600 mode only matters when O_CREAT creates the file.
    const int fd = openat(at, name.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw FileError("Cannot open '" + shown + "': " + std::strerror(errno));
    }
    return fd;
}

// An archive opened for reading, member by member.
class Source {
public:
    // Members are set up in declaration order, so the descriptor is opened before the libarchive
    // reader is made; path_ refers to the caller's string, which must outlive this object.
    Source(const std::string& archive_path, size_t max_members)
        : path_(archive_path),
          max_members_(max_members),
          // Opened here so that a missing or unreadable file is told apart from one of another
          // kind; a FIFO is refused without blocking.
          in_(open_or_throw(AT_FDCWD, archive_path, O_RDONLY | O_NONBLOCK, archive_path)),
          reader_(archive_read_new(), archive_read_free) {
        struct stat info {};
        // Directories, FIFOs and devices are refused here, before libarchive sees the descriptor.
        if (fstat(in_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            throw FileError("Cannot read '" + path_ + "': it is not a regular file.");
        }
        // archive_read_new gave null.
        if (!reader_) {
            throw FileError("Cannot read '" + path_ + "': out of memory.");
        }
        // Only zip and tar are accepted, with gzip as the only filter; anything else is reported
        // as an unsupported format.
        archive_read_support_format_zip(reader_.get());
        archive_read_support_format_tar(reader_.get());
        archive_read_support_filter_gzip(reader_.get());
        // The descriptor is read in blocks of 64 KiB.
        if (archive_read_open_fd(reader_.get(), in_.get(), 1 << 16) != ARCHIVE_OK) {
            // No reader took the file (libarchive decides when opening): a file of another kind.
            if (archive_format(reader_.get()) == 0) {
                throw UnsupportedFormatError();
            }
            // A reader was chosen but failed to open, so the file is reported as a damaged
            // archive.
            fail();
        }
    }

    // The next member's header; null at the end.
    archive_entry* next() {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader_.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return nullptr;
        }
        // ARCHIVE_WARN is treated like success, and the header is used.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            fail();
        }
        // Every header counts: a flood of empty or skipped members costs as much time as any.
        if (++members_ > max_members_) {
            throw FileError("Cannot read the archive '" + path_ + "': it holds more than " +
                            std::to_string(max_members_) + " members.");
        }
        return entry;
    }

    [[noreturn]] void fail() {
        // Uses libarchive's own message when there is one, otherwise "it is damaged".
        const char* why = archive_error_string(reader_.get());
        throw FileError("Cannot read the archive '" + path_ + "': " + (why ? why : "it is damaged") + ".");
    }

    struct archive* reader() {
        return reader_.get();
    }
    const std::string& path() const { return path_; }

private:
    const std::string& path_;
    size_t max_members_;
    size_t members_ = 0;
    Descriptor in_;
    Reader reader_;  // after in_: freed before the descriptor it reads is closed
};

class Extraction {
public:
    // The archive is opened before the folder, since source_ is declared first; O_NOFOLLOW makes
    // opening fail when the folder path is itself a link.
    Extraction(const std::string& archive_path, const ExtractOptions& options, const std::string& folder)
        : source_(archive_path, options.max_members),
          path_(archive_path),
          options_(options),
          folder_(folder),
          folder_fd_(open_or_throw(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, folder)) {}

    void run() {
        while (archive_entry* entry = source_.next()) {
            const char* path = archive_entry_pathname(entry);
            // A member with no name gets an empty base name and is skipped.
            const std::string name = path ? path : "";
            const std::string_view base = base_name(name);
            // Directories, devices, hard links and symlinks are all skipped, so only plain file
            // data is ever written.
            const bool regular = archive_entry_filetype(entry) == AE_IFREG &&
                                 !archive_entry_hardlink(entry) && !archive_entry_symlink(entry);
            if (!regular || base.empty() || base == "." || base == "..") {
                continue;  // the reader skips the member's data
            }
            // A declared size over the limit is refused before any byte is written; a missing or
            // lying size is still caught by the count in extract.
            if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
                static_cast<size_t>(archive_entry_size(entry)) > options_.max_member_size) {
                refuse_member(name);
            }
            // Members are flattened to their base name: "x/a.tv" and "y/a.tv" both go to a.tv, and
            // the later one truncates the earlier one.
            extract(std::string(base), name);
        }
    }

private:
    [[noreturn]] void refuse_member(const std::string& name) {
        throw FileError("Cannot unpack '" + path_ + "': the member '" + name + "' is larger than " +
                        size_text(options_.max_member_size) + ".");
    }

    // Writes the current member's data to `base` in the folder; the name is a single part, and
    // O_NOFOLLOW keeps a link planted there from leading the data elsewhere.
    void extract(const std::string& base, const std::string& name) {
        const Descriptor out(
            open_or_throw(folder_fd_.get(), base, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, folder_ + base));
        size_t member = 0;
        // A 64 KiB buffer on the stack; each read returns at most that much of the member's data.
        char buffer[1 << 16];
        for (;;) {
            const la_ssize_t got = archive_read_data(source_.reader(), buffer, sizeof buffer);
            // Zero means the member's data is finished.
            if (got == 0) {
                return;
            }
            if (got < 0) {
                source_.fail();
            }
            const auto n = static_cast<size_t>(got);
            member += n;
            total_ += n;
            // Limits are checked before a chunk is written, so a refused chunk never reaches the
            // file; files already written are removed along with the TempFolder.
            if (member > options_.max_member_size) {
                refuse_member(name);
            }
            // total_ adds up across members, so many small members together still hit the total
            // limit.
            if (total_ > options_.max_total_size) {
                throw FileError("Cannot unpack '" + path_ + "': its members come to more than " +
                                size_text(options_.max_total_size) + ".");
            }
            // Short writes are continued from where they stopped, and EINTR is retried, so each
            // chunk is written whole or throws.
            for (size_t done = 0; done < n;) {
                const ssize_t wrote = write(out.get(), buffer + done, n - done);
                if (wrote < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    throw FileError("Cannot write '" + folder_ + base + "': " + std::strerror(errno));
                }
                done += static_cast<size_t>(wrote);
            }
        }
    }

    Source source_;
    const std::string& path_;
    const ExtractOptions& options_;
    const std::string& folder_;
    Descriptor folder_fd_;
    size_t total_ = 0;
};

using Writer = std::unique_ptr<struct archive, decltype(&archive_write_free)>;
using Entry = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

// Where libarchive's zip writer sends its bytes: a file written beside the target. A failure
// is kept here, since exceptions must not pass through libarchive.
struct ZipSink {
    AtomicFile file;
    // Set by write_to_sink when appending throws; check rethrows it in place of libarchive's
    // generic error.
    std::exception_ptr error;
};

// Returns the full length on success and -1 on failure, so libarchive sees a failed write while
// the real exception waits in the sink.
la_ssize_t write_to_sink(struct archive*, void* data, const void* buffer, size_t length) {
    auto* sink = static_cast<ZipSink*>(data);
    try {
        sink->file.append(std::string_view(static_cast<const char*>(buffer), length));
        return static_cast<la_ssize_t>(length);
    } catch (...) {
        sink->error = std::current_exception();
        return -1;
    }
}

void write_zip_into(ZipSink& sink, const std::string& path, const std::vector<std::string>& files) {
    Writer writer(archive_write_new(), archive_write_free);
    // OK and WARN pass; otherwise a stored sink exception comes first, so a file error keeps its
    // own message, and only then libarchive's text.
    const auto check = [&](int status) {
        if (status == ARCHIVE_OK || status == ARCHIVE_WARN) {
            return;
        }
        if (sink.error) {
            std::rethrow_exception(sink.error);
        }
        // With no writer there is no error string, which is reported as out of memory.
        const char* why = writer ? archive_error_string(writer.get()) : nullptr;
        throw FileError("Cannot write the archive '" + path + "': " + (why ? why : "out of memory") + ".");
    };
    if (!writer) {
        check(ARCHIVE_FATAL);
    }
    check(archive_write_set_format_zip(writer.get()));
    check(archive_write_zip_set_compression_deflate(writer.get()));
    // Unblocked: the file gets exactly the archive's bytes; the sink buffers them.
    check(archive_write_set_bytes_per_block(writer.get(), 0));
    // Only a write callback is given, with the sink as its client data; the file's lifetime is
    // managed by the caller.
    check(archive_write_open2(writer.get(), &sink, nullptr, write_to_sink, nullptr, nullptr));
    for (const auto& file : files) {
        struct stat info {};
        // stat comes before reading so that the member gets the file's modification time down to
        // the nanosecond.
        if (stat(file.c_str(), &info) != 0) {
            throw FileError("Cannot read '" + file + "': " + std::strerror(errno));
        }
        const std::string data = read_file(file);
        Entry entry(archive_entry_new(), archive_entry_free);
        if (!entry) {
            check(ARCHIVE_FATAL);
        }
        // Only the base name is stored, so folders in the given paths do not appear in the
        // archive.
        archive_entry_copy_pathname(entry.get(), std::string(base_name(file)).c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // Every member gets mode 0644, whatever the source file's mode.
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
        archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        check(archive_write_header(writer.get(), entry.get()));
        // An empty file gets a header only; a short count from archive_write_data is treated as
        // fatal.
        if (!data.empty() && archive_write_data(writer.get(), data.data(), data.size()) !=
                                 static_cast<la_ssize_t>(data.size())) {
            check(ARCHIVE_FATAL);
        }
    }
    // Closing writes the remaining data and the zip's central directory, so errors here still go
    // through check.
    check(archive_write_close(writer.get()));
}

}  // namespace

TempFolder::TempFolder(const std::string& parent) {
    // An empty parent means GLib's temporary folder.
    std::string pattern =
        as_folder(parent.empty() ? std::string(g_get_tmp_dir()) : parent) + "brenvik-XXXXXX";
    if (!mkdtemp(pattern.data())) {  // mode 0700
        // The message names the folder part of the pattern: "/tmp/brenvik-XXXXXX" gives "/tmp".
        throw FileError("Cannot create a temporary folder in '" + pattern.substr(0, pattern.rfind(SEP)) +
                        "': " + std::strerror(errno));
    }
    path_ = as_folder(std::move(pattern));
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) {
    // Clearing the source's path leaves its destructor nothing to remove.
    other.path_.clear();
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    // Self-assignment is skipped, because remove() would otherwise delete the folder about to be
    // kept.
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempFolder::~TempFolder() {
    remove();
}

void TempFolder::remove() {
    if (!path_.empty()) {
        // remove_all removes a link itself and never descends through it.
        std::error_code ignored;
        // The trailing separator is dropped so that the path names the folder's own entry.
        std::filesystem::remove_all(path_.substr(0, path_.size() - 1), ignored);
        path_.clear();
    }
}

TempFolder extract_flat(const std::string& archive_path, const ExtractOptions& options) {
    TempFolder folder(options.parent);
    // If extraction throws, folder is destroyed on the way out and its partial contents removed,
    // so the caller never gets a half-filled folder.
    Extraction(archive_path, options, folder.path()).run();
    return folder;
}

// Lists every member, folders and links included, with "" for a member that has no name; the
// member count limit still applies.
std::vector<std::string> list_members(const std::string& archive_path, size_t max_members) {
    Source source(archive_path, max_members);
    std::vector<std::string> names;
    while (archive_entry* entry = source.next()) {
        const char* name = archive_entry_pathname(entry);
        names.emplace_back(name ? name : "");
    }
    return names;
}

void write_zip(const std::string& path, const std::vector<std::string>& files) {
    ZipSink sink{AtomicFile(path), nullptr};
    write_zip_into(sink, path, files);
    // Finished with commit, and write_new_zip differs only in calling commit_new.
    sink.file.commit();
}

void write_new_zip(const std::string& path, const std::vector<std::string>& files) {
    ZipSink sink{AtomicFile(path), nullptr};
    write_zip_into(sink, path, files);
    sink.file.commit_new();
}

}  // namespace brenvik
