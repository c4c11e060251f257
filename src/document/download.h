#pragma once

#include <optional>
#include <string>

#include "base/errors.h"
#include "model/receiver.h"
#include "net/transfer.h"

namespace brenvik::document {

// A download that failed. The text is the transfer's reason; the fields say what became of the
// data folder.
class DownloadError : public Error {
public:
    DownloadError(const std::string& reason, std::string archive, bool restored, std::string restore_failure)
        : Error(reason),
          archive(std::move(archive)),
          restored(restored),
          restore_failure(std::move(restore_failure)) {}

    // The backup made before the download; empty when none was made.
    std::string archive;
    // The folder was put back from it, byte for byte.
    bool restored = false;
    // Why putting it back failed (the archive is still there for the backups window).
    std::string restore_failure;
};

// Whether and where the data folder is packed before a download.
struct DownloadBackup {
    bool enabled = true;
    std::string folder;
    SettingsType kind = SettingsType::ENIGMA_2;
};

// Downloads `type` into the profile's data folder. With a backup on (and for any type but
// SATELLITES, the transponder lists being no settings files of the folder), the folder's files
// are packed into the backup folder first: moved out for ALL, so that the folder then holds only
// what arrived, copied otherwise. When the download fails, the archive is restored and the folder
// is as it was. A folder without settings files has nothing to pack. Returns the archive made.
// Throws DownloadError.
std::optional<std::string> download_with_backup(const net::TransferProfile& profile, net::DownloadType type,
                                                const DownloadBackup& backup, const net::Report& report);

}  // namespace brenvik::document
