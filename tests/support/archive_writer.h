#pragma once

#include <archive_entry.h>

#include <string>
#include <vector>

namespace brenvik::test {

// ZIP_STORED: a zip whose members are stored, not deflated; quick to write by the hundred thousand.
enum class ArchiveKind { ZIP, ZIP_STORED, TAR, TAR_GZ, TAR_XZ, GZIP_RAW };

struct ArchiveMember {
    std::string name;
    std::string data;
    unsigned type = AE_IFREG;
    std::string link;  // a symbolic link's target, or the member a hard link repeats
};

// Writes an archive with libarchive's own writer, as other programs make them (GZIP_RAW: one
// file gzip-compressed, no tar). Failures are test failures.
void write_archive(const std::string& path, ArchiveKind kind, const std::vector<ArchiveMember>& members);

}  // namespace brenvik::test
