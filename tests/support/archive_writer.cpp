/*
 * Builds test archives of a chosen kind through libarchive's writer. The switch picks the
 * container format and any compression filter. Each member then gets an entry header, followed by
 * its data when it has some, and closing the writer finishes the file. A failed gtest assertion
 * returns from the function early, and the smart pointers still free the writer and the current
 * entry.
 */
#include "archive_writer.h"

#include <archive.h>
#include <gtest/gtest.h>

#include <memory>

namespace brenvik::test {

// Writes an archive with libarchive's own writer, as other programs make them.
void write_archive(const std::string& path, ArchiveKind kind, const std::vector<ArchiveMember>& members) {
    std::unique_ptr<struct archive, decltype(&archive_write_free)> out(archive_write_new(),
                                                                       archive_write_free);
    // Format first, then filter: GZIP_RAW pairs the raw format, which writes member bytes with no
    // tar headers, with gzip, giving a plain .gz file.
    switch (kind) {
        case ArchiveKind::ZIP:
            archive_write_set_format_zip(out.get());
            break;
        case ArchiveKind::ZIP_STORED:
            archive_write_set_format_zip(out.get());
            archive_write_zip_set_compression_store(out.get());
            break;
        case ArchiveKind::TAR:
            archive_write_set_format_pax_restricted(out.get());
            break;
        case ArchiveKind::TAR_GZ:
            archive_write_set_format_pax_restricted(out.get());
            archive_write_add_filter_gzip(out.get());
            break;
        case ArchiveKind::TAR_XZ:
            archive_write_set_format_pax_restricted(out.get());
            archive_write_add_filter_xz(out.get());
            break;
        case ArchiveKind::GZIP_RAW:
            archive_write_set_format_raw(out.get());
            archive_write_add_filter_gzip(out.get());
            break;
    }
    ASSERT_EQ(archive_write_open_filename(out.get(), path.c_str()), ARCHIVE_OK);
    for (const auto& member : members) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        archive_entry_set_perm(entry.get(), 0644);
        // Symbolic links get no size, so their header announces zero bytes of data; the target
        // goes in the link field instead.
        if (member.type == AE_IFLNK) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), member.link.c_str());
        } else if (!member.link.empty()) {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), member.link.c_str());
        } else {
            // Any other type takes its size from the data, e.g. 5 for "hello", which the header
            // must announce before the data is written.
            archive_entry_set_filetype(entry.get(), member.type);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.data.size()));
        }
        ASSERT_EQ(archive_write_header(out.get(), entry.get()), ARCHIVE_OK) << member.name;
        if (!member.data.empty()) {
            // archive_write_data returns the count of bytes it took, so a short write fails the
            // test.
            ASSERT_EQ(archive_write_data(out.get(), member.data.data(), member.data.size()),
                      static_cast<la_ssize_t>(member.data.size()));
        }
    }
    // Closing writes out the format's trailer and flushes any filter; the test checks that this
    // step succeeded too.
    ASSERT_EQ(archive_write_close(out.get()), ARCHIVE_OK);
}

}  // namespace brenvik::test
