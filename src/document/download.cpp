/*
 * Downloads settings into the profile's data folder, first packing a backup of the files already
 * there when backups are on and the download is not satellites alone. If the download then fails,
 * that backup is restored, and the DownloadError thrown carries the archive, whether the restore
 * worked and, when it did not, why.
 */
#include "document/download.h"

#include <filesystem>

#include "base/files.h"
#include "document/backups.h"

namespace brenvik::document {
namespace {

namespace fs = std::filesystem;

// Whether the folder holds a file a backup would pack (satellites.xml is never packed).
bool has_settings_files(const std::string& folder) {
    std::error_code ec;
    // Any error from the iterator ends the scan, so a folder that cannot be listed counts as
    // holding nothing to back up.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && it->path().filename() != "satellites.xml") {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> download_with_backup(const net::TransferProfile& profile, net::DownloadType type,
                                                const DownloadBackup& backup, const net::Report& report) {
    std::optional<std::string> archive;
    try {
        if (backup.enabled && type != net::DownloadType::SATELLITES) {
            // Made first so that a download into a missing folder still finds its folder.
            make_folders(profile.data_path);
            if (has_settings_files(profile.data_path)) {
                archive = backup_data(profile.data_path, backup.folder, type == net::DownloadType::ALL);
            }
        }
    } catch (const std::exception& e) {
        // Nothing was downloaded and backup_data leaves the folder as it was.
        throw DownloadError(e.what(), {}, false, {});
    }
    try {
        net::download_data(profile, type, report);
    } catch (const std::exception& e) {
        // Without an archive there is nothing to restore.
        if (!archive) {
            throw DownloadError(e.what(), {}, false, {});
        }
        try {
            restore_data(*archive, profile.data_path, RestoreType::ALL, backup.kind);
        } catch (const std::exception& failure) {
            throw DownloadError(e.what(), *archive, false, failure.what());
        }
        throw DownloadError(e.what(), *archive, true, {});
    }
    // Empty when no backup was made.
    return archive;
}

}  // namespace brenvik::document
