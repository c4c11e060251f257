#include "document/backups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/archive.h"
#include "base/errors.h"
#include "base/file_set.h"
#include "base/files.h"
#include "base/text.h"
#include "formats/facade.h"

namespace brenvik::document {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view SATELLITES = "satellites.xml";
constexpr std::string_view ZIP = ".zip";
// More backups in one second than this is no clock but a fault.
constexpr int MAX_SAME_SECOND = 1000;

// The regular files of a folder by name, in name order; links and folders are no settings files.
std::vector<std::string> plain_files(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
            names.push_back(it->path().filename().string());
        }
    }
    if (ec && ec != std::errc::no_such_file_or_directory) {
        throw FileError("Cannot read the folder '" + folder + "': " + ec.message());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string local_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return stamp;
}

bool is_bouquet_file(std::string_view name, SettingsType kind) {
    if (kind == SettingsType::NEUTRINO_MP) {
        return ends_with(name, "bouquets.xml");
    }
    return ends_with(name, ".tv") || ends_with(name, ".radio");
}

// Puts the files a failed move already took out of the data folder back from the archive that
// holds them.
void put_back(const std::string& archive, const std::string& data_folder,
              const std::vector<std::string>& names) {
    if (names.empty()) {
        return;
    }
    const TempFolder unpacked = extract_flat(archive, {.parent = data_folder});
    for (const auto& name : names) {
        if (rename((unpacked.path() + name).c_str(), (data_folder + name).c_str()) != 0) {
            throw FileError("Cannot put back '" + data_folder + name + "': " + std::strerror(errno));
        }
    }
}

// Removes the packed files from the data folder, or none of them.
void remove_packed(const std::string& archive, const std::string& data_folder,
                   const std::vector<std::string>& names) {
    std::vector<std::string> removed;
    for (const auto& name : names) {
        const std::string path = data_folder + name;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            const std::string failure = "Cannot remove '" + path + "': " + std::strerror(errno);
            try {
                put_back(archive, data_folder, removed);
            } catch (const Error& e) {
                // The archive is all that holds them now.
                throw FileError(failure + "\n" + e.what() + "\nThe files are kept in '" + archive + "'.");
            }
            unlink(archive.c_str());
            throw FileError(failure);
        }
        removed.push_back(name);
    }
}

}  // namespace

std::string backup_data(const std::string& data_folder, const std::string& backup_folder, bool move) {
    const std::string data = as_folder(data_folder);
    const std::string backups = as_folder(backup_folder);
    make_folders(data);
    make_folders(backups);
    remove_partial_backups(backups);
    // An update that a killed run left is finished first, so that the archive holds one set.
    recover_file_set(data);

    std::vector<std::string> names = plain_files(data);
    std::erase(names, std::string(SATELLITES));
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const auto& name : names) {
        paths.push_back(data + name);
    }

    const std::string stamp = local_stamp();
    for (int n = 0; n <= MAX_SAME_SECOND; ++n) {
        const std::string archive =
            backups + stamp + (n == 0 ? "" : "_" + std::to_string(n)) + std::string(ZIP);
        try {
            write_new_zip(archive, paths);
        } catch (const FileExistsError&) {
            continue;
        }
        if (move) {
            remove_packed(archive, data, names);
        }
        return archive;
    }
    throw FileError("Cannot write a backup into '" + backups + "': too many backups in one second.");
}

void clear_data_path(const std::string& folder) {
    const std::string data = as_folder(folder);
    if (!entry_exists(data)) {
        return;
    }
    recover_file_set(data);
    for (const auto& name : plain_files(data)) {
        if (name != SATELLITES && unlink((data + name).c_str()) != 0 && errno != ENOENT) {
            throw FileError("Cannot remove '" + data + name + "': " + std::strerror(errno));
        }
    }
}

void restore_data(const std::string& archive, const std::string& data_folder, RestoreType type,
                  SettingsType kind) {
    const auto restored = [type, kind](std::string_view name) {
        return name != SATELLITES && (type == RestoreType::ALL || is_bouquet_file(name, kind));
    };
    // The files the archive holds replace the restored kind of file, and those it lacks go.
    FileSetUpdate update(data_folder, restored);
    {
        // Unpacked inside the staging folder: the files move into the new set by renaming, and
        // whatever a failure leaves goes with the staging folder.
        const TempFolder unpacked = extract_flat(archive, {.parent = update.staging()});
        size_t taken = 0;
        for (const auto& name : plain_files(unpacked.path())) {
            if (!restored(name)) {
                continue;
            }
            const std::string to = update.staging() + name;
            if (rename((unpacked.path() + name).c_str(), to.c_str()) != 0) {
                throw FileError("Cannot write '" + to + "': " + std::strerror(errno));
            }
            // Unpacked files are private to the user; settings files are not.
            chmod(to.c_str(), 0644);
            ++taken;
        }
        if (taken == 0) {
            throw FileError("The archive '" + archive + "' holds no " +
                            (type == RestoreType::ALL ? "settings files" : "bouquet files") + " to restore.");
        }
    }
    update.commit();
}

namespace {

// The index files that make a folder of bouquet files a set of the kind.
std::vector<std::string_view> bouquet_indexes(SettingsType kind) {
    if (kind == SettingsType::NEUTRINO_MP) {
        return {"bouquets.xml", "ubouquets.xml"};
    }
    return {"bouquets.tv", "bouquets.radio"};
}

// Refuses a folder (an unpacked archive, its plain files `names`) that holds no settings set of
// the kind to restore: a stray file, a file of the other receiver kind or a broken set would
// otherwise replace the user's lists. The readers throw what they find wrong.
void check_restorable(const std::string& folder, const std::vector<std::string>& names, RestoreType type,
                      SettingsType kind) {
    const ReceiverFormat& format = format_for(kind);
    if (type == RestoreType::ALL) {
        if (!format.holds_settings(folder)) {
            throw FileError(std::string("The archive holds no services file of this profile's receiver (") +
                            (kind == SettingsType::NEUTRINO_MP ? "services.xml" : "lamedb or lamedb5") +
                            "): nothing was restored.");
        }
        format.read_services(folder, format.format_version_of(folder));
    }
    const auto indexes = bouquet_indexes(kind);
    const bool has_index = std::any_of(indexes.begin(), indexes.end(), [&names](std::string_view index) {
        return std::find(names.begin(), names.end(), index) != names.end();
    });
    if (!has_index) {
        if (type == RestoreType::ALL) {
            return;  // a services file alone is a set, of services without bouquets
        }
        throw FileError("The archive holds no bouquets index of this profile's receiver (" +
                        std::string(indexes[0]) + " or " + std::string(indexes[1]) +
                        "): nothing was restored.");
    }
    size_t bouquets = 0;
    for (const auto& group : format.read_bouquets(folder)) {
        bouquets += group.bouquets.size();
    }
    if (type == RestoreType::BOUQUETS && bouquets == 0) {
        throw FileError("The archive's bouquets index names no bouquet: nothing was restored.");
    }
}

}  // namespace

RestoreOutcome restore_backup(const std::string& archive, const std::string& data_folder,
                              const std::string& backup_folder, RestoreType type, SettingsType kind) {
    const std::string data = as_folder(data_folder);
    RestoreOutcome outcome;
    {
        // Read apart first: nothing is touched for an archive that is no set of this kind.
        const TempFolder unpacked = extract_flat(archive);
        const auto names = plain_files(unpacked.path());
        check_restorable(unpacked.path(), names, type, kind);
        for (const auto& name : names) {
            if (name != SATELLITES && (type == RestoreType::ALL || is_bouquet_file(name, kind))) {
                outcome.restored.push_back(name);
            }
        }
    }
    // The files the restore replaces are kept, copied, like the files a save replaces.
    auto current = plain_files(data);
    std::erase(current, std::string(SATELLITES));
    if (!current.empty()) {
        outcome.backup = backup_data(data, backup_folder, false);
    }
    restore_data(archive, data, type, kind);
    return outcome;
}

void remove_partial_backups(const std::string& backup_folder) {
    remove_abandoned_temporaries(backup_folder, ZIP);
}

std::vector<std::string> list_backups(const std::string& backup_folder) {
    remove_partial_backups(backup_folder);
    std::vector<std::string> names;
    for (auto& name : plain_files(as_folder(backup_folder))) {
        if (name.size() > ZIP.size() && ends_with(name, ZIP)) {
            name.resize(name.size() - ZIP.size());
            names.push_back(std::move(name));
        }
    }
    std::sort(names.rbegin(), names.rend());
    return names;
}

std::string backup_details(const std::string& archive) {
    struct stat info {};
    if (stat(archive.c_str(), &info) != 0) {
        throw FileError("Cannot read '" + archive + "': " + std::strerror(errno));
    }
    std::string text = "Created: " + ctime_text(info.st_mtime) + "\n********** Files: **********\n";
    for (const auto& name : list_members(archive)) {
        text += name + "\n";
    }
    return text;
}

}  // namespace brenvik::document
