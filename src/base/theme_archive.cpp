/*
 * Unpacks a theme archive in two stages so that the themes folder changes only after the whole
 * archive has been read. Staging makes a hidden temporary folder inside the target, and its
 * destructor removes that folder and everything left in it on every way out. Unpacker reads the
 * archive with libarchive member by member, using name_parts to turn each member name into a path.
 * It writes folders and regular files under the staging folder's "new" subfolder and throws a
 * FileError on anything else or on going over a limit. Each top-level folder in "new" is then
 * moved into the target by move_into_place, and a theme it replaces is set aside in "old".
 */
#include "base/theme_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/files.h"

namespace fs = std::filesystem;

namespace brenvik {
namespace {

using Reader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// A hidden folder inside the themes folder, removed with everything in it when the object goes.
// Hidden so that a listing of the themes made meanwhile does not offer it.
class Staging {
public:
    explicit Staging(const std::string& target) {
        // mkdtemp fills in the Xs in place, which is why the pattern is passed as a writable
        // buffer. Creating the folder inside the target keeps the final renames on one file
        // system, where a rename across file systems would fail.
        std::string pattern = as_folder(target) + ".unpack-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            throw FileError("Cannot create a folder in '" + target + "': " + std::strerror(errno));
        }
        path_ = pattern;
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    // The destructor runs on success and on any throw. It removes the "new" and "old" subfolders
    // along with top-level files of the archive and themes that were replaced.
    ~Staging() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);  // never follows a link; none is made here anyway
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The parts of a member's name, "." parts and repeated separators dropped. Empty for the
// archive's root itself. Throws for a name that would leave the folder it is unpacked into.
std::vector<std::string> name_parts(const std::string& name, const std::string& archive) {
    // Every refusal throws, which abandons the whole archive, not just this member.
    const auto refuse = [&](const char* why) {
        throw FileError("Cannot unpack '" + archive + "': the member '" + name + "' " + why + ".");
    };
    if (name.empty()) {
        refuse("has no name");
    }
    if (name.front() == SEP) {
        refuse("has an absolute path");
    }
    std::vector<std::string> parts;
    // The loop runs while start <= size, so a trailing separator yields a last empty part, which
    // is then dropped. For example, "theme/./icons//a.png" gives ["theme", "icons", "a.png"], and
    // "./" gives no parts at all.
    size_t start = 0;
    while (start <= name.size()) {
        // find returns npos when no separator remains, and taking the minimum with size turns that
        // into the end of the name.
        const size_t end = std::min(name.find(SEP, start), name.size());
        const std::string_view part(name.data() + start, end - start);
        if (part == "..") {
            refuse("leads out of the themes folder");
        }
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return parts;
}

// The object holds references to the archive name, the folder and the limits, so all three must
// outlive it. The constructor opens the archive, and run must then be called once to read it.
class Unpacker {
public:
    Unpacker(const std::string& archive, const fs::path& folder, const ThemeArchiveLimits& limits)
        : archive_(archive),
          folder_(folder),
          limits_(limits),
          reader_(archive_read_new(), archive_read_free) {
        if (!reader_) {
            throw FileError("Cannot read '" + archive + "': out of memory.");
        }
        archive_read_support_format_zip(reader_.get());
        archive_read_support_format_tar(reader_.get());
        archive_read_support_filter_xz(reader_.get());
        archive_read_support_filter_gzip(reader_.get());
        struct stat info {};
        // Anything other than a regular file, such as a FIFO or a device, is refused before
        // libarchive opens it. Reads then go through a 64 KiB block size.
        if (stat(archive.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            throw FileError("Cannot read '" + archive + "': it is not a regular file.");
        }
        if (archive_read_open_filename(reader_.get(), archive.c_str(), 1 << 16) != ARCHIVE_OK) {
            fail();
        }
    }

    void run() {
        for (;;) {
            archive_entry* entry = nullptr;
            const int status = archive_read_next_header(reader_.get(), &entry);
            if (status == ARCHIVE_EOF) {
                return;
            }
            // ARCHIVE_WARN is treated as a readable header, and any other status ends the
            // unpacking with libarchive's message.
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
                fail();
            }
            // Every header counts toward the limit, folders included. With 100000 allowed, the
            // 100001st member refuses the archive.
            if (++entries_ > limits_.max_entries) {
                throw FileError("Cannot unpack '" + archive_ + "': it has more than " +
                                std::to_string(limits_.max_entries) + " members.");
            }
            take(entry);
        }
    }

private:
    [[noreturn]] void fail() {
        const char* why = archive_error_string(reader_.get());
        throw FileError("Cannot read the archive '" + archive_ + "': " + (why ? why : "it is damaged") + ".");
    }

    void take(archive_entry* entry) {
        const char* raw = archive_entry_pathname(entry);
        const std::string name = raw ? raw : "";
        // The name is checked before the member type, so a link with a bad name is refused for its
        // name.
        const auto parts = name_parts(name, archive_);
        if (archive_entry_symlink(entry) || archive_entry_hardlink(entry)) {
            throw FileError("Cannot unpack '" + archive_ + "': the member '" + name + "' is a link.");
        }
        const auto type = archive_entry_filetype(entry);
        if (type != AE_IFDIR && type != AE_IFREG) {
            throw FileError("Cannot unpack '" + archive_ + "': the member '" + name +
                            "' is neither a file nor a folder.");
        }
        fs::path path = folder_;
        for (const auto& part : parts) {
            path /= part;
        }
        std::error_code error;
        if (type == AE_IFDIR) {
            fs::create_directories(path, error);
        } else if (!parts.empty()) {
            fs::create_directories(path.parent_path(), error);
        }
        if (error) {
            throw FileError("Cannot create '" + path.string() + "': " + error.message());
        }
        if (type == AE_IFREG && !parts.empty()) {
            // A file at the top level is still written here, but because only folders are moved
            // into place, it stays behind and is removed with the staging folder.
            write(path);
        }
    }

    // Only folders and regular files were made in the staging folder, so no link can lead the
    // data elsewhere; O_NOFOLLOW keeps it so.
    void write(const fs::path& path) {
        // O_TRUNC means that a name occurring twice in the archive keeps only the last member's
        // content.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            throw FileError("Cannot write '" + path.string() + "': " + std::strerror(errno));
        }
        // The closer releases the descriptor on every return and on every throw inside the loop.
        const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* p) {
            close(*p);
            delete p;
        });
        char buffer[1 << 16];
        for (;;) {
            const la_ssize_t got = archive_read_data(reader_.get(), buffer, sizeof buffer);
            // A count of zero from archive_read_data is the end of this member's data.
            if (got == 0) {
                return;
            }
            if (got < 0) {
                fail();
            }
            total_ += static_cast<size_t>(got);
            // The total counts decompressed bytes across all members and is checked before a chunk
            // is written. The message reports the limit in MB, so 512 << 20 bytes is shown as 512.
            if (total_ > limits_.max_total_size) {
                throw FileError("Cannot unpack '" + archive_ + "': it unpacks to more than " +
                                std::to_string(limits_.max_total_size >> 20) + " MB.");
            }
            // write may write fewer bytes than asked, so the loop keeps going from done until the
            // whole chunk is on disk, and it retries after EINTR.
            for (la_ssize_t done = 0; done < got;) {
                const ssize_t wrote = ::write(fd, buffer + done, static_cast<size_t>(got - done));
                if (wrote < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    throw FileError("Cannot write '" + path.string() + "': " + std::strerror(errno));
                }
                done += wrote;
            }
        }
    }

    const std::string& archive_;
    const fs::path& folder_;
    const ThemeArchiveLimits& limits_;
    Reader reader_;
    size_t entries_ = 0;
    size_t total_ = 0;
};

// Moves `from` to `to`; a folder already at `to` is first moved aside into `trash` and put
// back when the move fails.
void move_into_place(const fs::path& from, const fs::path& to, const fs::path& trash) {
    std::error_code error;
    // symlink_status does not follow a link, so a link at the destination counts as present and is
    // set aside rather than followed.
    const bool replacing = fs::exists(fs::symlink_status(to, error));
    if (replacing) {
        fs::rename(to, trash, error);
        if (error) {
            throw FileError("Cannot replace '" + to.string() + "': " + error.message());
        }
    }
    fs::rename(from, to, error);
    if (error) {
        if (replacing) {
            std::error_code ignored;
            // The move back restores the theme that was set aside. If it fails, the old theme
            // stays in the trash folder and is removed with the staging folder.
            fs::rename(trash, to, ignored);
        }
        throw FileError("Cannot move the theme to '" + to.string() + "': " + error.message());
    }
}

}  // namespace

std::vector<std::string> unpack_theme_archive(const std::string& archive_path, const std::string& target,
                                              const ThemeArchiveLimits& limits) {
    // The staging folder must exist before Unpacker runs, and its destructor runs after the loop
    // at the end, so the old themes in "replaced" are removed only after every move.
    make_folders(target);
    Staging staging(target);
    const fs::path unpacked = staging.path() / "new";
    const fs::path replaced = staging.path() / "old";
    fs::create_directory(unpacked);
    fs::create_directory(replaced);
    // The whole archive is read before anything in the target is touched, so any throw here leaves
    // the target as it was.
    Unpacker(archive_path, unpacked, limits).run();

    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(unpacked)) {
        // is_directory follows links, so !is_symlink keeps any link out of the moves.
        if (item.is_directory() && !item.is_symlink()) {
            names.push_back(item.path().filename().string());
        }
    }
    // Sorting gives the moves and the returned names in name order, whatever order the directory
    // listing uses.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        move_into_place(unpacked / name, fs::path(target) / name, replaced / name);
    }
    return names;
}

}  // namespace brenvik
