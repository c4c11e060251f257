#pragma once

#include <string>
#include <vector>

#include "model/receiver.h"

namespace brenvik::document {

// What a restore takes from an archive: its bouquet files only, or all its files.
enum class RestoreType { BOUQUETS = 0, ALL = 1 };

// Packs the plain files of `data_folder` (not sub-folders, never "satellites.xml") into
// backup_folder + "%Y-%m-%d_%H-%M-%S" (local time) + ".zip" and returns its path; with `move` the
// packed files then leave the data folder. A second backup in the same second gets "_1", "_2"...
// before ".zip": an archive is never replaced. Makes the folders when missing, and removes partial
// backups from the backup folder first.
// Throws FileError; on failure the data folder is as it was and no archive is left.
std::string backup_data(const std::string& data_folder, const std::string& backup_folder, bool move = true);

// Deletes every plain file of the folder except "satellites.xml".
void clear_data_path(const std::string& folder);

// ALL: the archive's files replace the folder's files (except satellites.xml, never restored over);
// BOUQUETS: only bouquet files (Enigma2: names ending ".tv"/".radio"; Neutrino: ending
// "bouquets.xml") are replaced. Only the archive's regular files are taken, each under its base
// name, and the folder changes as a whole or not at all: a damaged archive, one of another kind
// or one without such files (FileError, UnsupportedFormatError) leaves it as it was.
void restore_data(const std::string& archive, const std::string& data_folder, RestoreType type,
                  SettingsType kind);

// What a restore from the backups window did.
struct RestoreOutcome {
    // The files put in place, in name order.
    std::vector<std::string> restored;
    // The archive that keeps the files the restore replaced; empty when the folder held none.
    std::string backup;
};

// A restore the user asked for: restore_data, but only from an archive that holds a settings
// set of the profile's kind (ALL: a services file that reads; BOUQUETS: a bouquets index that
// reads and names at least one bouquet), checked before anything is touched, and with the
// folder's current files copied into a new backup first. Throws FileError (naming what the
// archive lacks), FormatError or UnsupportedFormatError, the folder unchanged.
RestoreOutcome restore_backup(const std::string& archive, const std::string& data_folder,
                              const std::string& backup_folder, RestoreType type, SettingsType kind);

// Removes the temporary files that backups killed while writing their archives left in the
// folder (beside the archives' names); an archive that another running program is writing stays.
// Never throws: what cannot be removed stays, with a warning in the log.
void remove_partial_backups(const std::string& backup_folder);

// Names of the ".zip" files of the folder without the suffix, newest first by name; none when the
// folder is missing. Removes partial backups first. Throws FileError when it cannot be read.
std::vector<std::string> list_backups(const std::string& backup_folder);

// "Created: {ctime-like 24-char date}\n********** Files: **********\n" then each member name on
// its own line. The date is the archive file's modification time: when it was written. Throws
// FileError (a missing archive: with the system's message).
std::string backup_details(const std::string& archive);

}  // namespace brenvik::document
