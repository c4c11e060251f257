#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/errors.h"

namespace brenvik {

// The file is neither a zip nor a tar (plain or gzip-compressed). Kept apart from the other
// failures because the caller reports it as a wrong kind of file, not as a damaged one.
class UnsupportedFormatError : public Error {
public:
    UnsupportedFormatError() : Error("Unsupported format!") {}
};

// A fresh folder (mode 0700) that is removed with everything in it when the object goes.
// Removal never follows a link: a link inside is removed, not what it points to.
class TempFolder {
public:
    // Made in `parent`, or in the system's temporary folder (TMPDIR) when it is empty. Throws
    // FileError.
    explicit TempFolder(const std::string& parent = {});
    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    // Ends with the path separator; empty once moved from.
    const std::string& path() const { return path_; }

private:
    void remove();

    std::string path_;
};

// A single member beyond this is no receiver setting (a services database runs to about 10 MB)
// but a damaged or hostile archive.
inline constexpr size_t MAX_MEMBER_SIZE = size_t{256} << 20;
// What all members together may unpack to before the extraction stops: a settings set is tens of
// MB, and a bomb is stopped well before it has written a gigabyte.
inline constexpr size_t MAX_EXTRACTED_SIZE = size_t{512} << 20;
// A settings set is at most a few thousand files (a few hundred bouquets and their index files);
// ten times as many members is no backup but a flood, stopped before it fills the disk.
inline constexpr size_t MAX_MEMBER_COUNT = 20000;

struct ExtractOptions {
    size_t max_member_size = MAX_MEMBER_SIZE;
    // Counts every byte written, also of members that a later one of the same name replaces.
    size_t max_total_size = MAX_EXTRACTED_SIZE;
    // Counts every member read, also the skipped ones (folders, links, other files).
    size_t max_members = MAX_MEMBER_COUNT;
    // Where the temporary folder is made; empty: the system's temporary folder.
    std::string parent;
};

// Unpacks a zip or a tar (plain or gzip-compressed, whatever the file is called) into a new
// temporary folder, flat: each regular file under its base name, a later member replacing an
// earlier one of the same base name. Folders, links, devices and FIFOs are skipped, and so are
// members whose base name is empty, "." or "..". Nothing is written outside the folder.
// Throws UnsupportedFormatError for any other kind of file, FileError when the archive cannot be
// read, is damaged or truncated, or outgrows the limits (of size or of members); the folder is
// removed then.
TempFolder extract_flat(const std::string& archive_path, const ExtractOptions& options = {});

// The names of an archive's members as it stores them, in its order (folders and links too).
// Throws as extract_flat does, also when it holds more than `max_members` members.
std::vector<std::string> list_members(const std::string& archive_path, size_t max_members = MAX_MEMBER_COUNT);

// Packs regular files into a zip at `path`, each deflated at the archive's root under its base
// name (the base names should differ). The archive is written beside `path` under another name
// and renamed into place, so a failed write leaves no half archive and an existing one as it was.
// Throws FileError.
void write_zip(const std::string& path, const std::vector<std::string>& files);

// write_zip for an archive that must be new: an existing `path` is never replaced, not even one
// that another process makes meanwhile; FileExistsError then.
void write_new_zip(const std::string& path, const std::vector<std::string>& files);

}  // namespace brenvik
