/*
 * Copies the transponder files named in TRANSPONDER_FILES from a source folder into a target
 * folder, first backing up any target file whose bytes differ. Folders are joined by plain
 * concatenation, so each must end with its separator.
 */
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "base/errors.h"
#include "base/files.h"
#include "document/document.h"

namespace brenvik::document {
namespace {

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A free backup path: the file name plus the local time as year, month, day, then hour, minute,
// second; while that exists, "-1", "-2" and so on are appended.
std::string backup_name(const std::string& folder, const std::string& name) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string path = folder + name + "." + stamp;
    for (int n = 1; std::filesystem::exists(path); ++n) {
        path = folder + name + "." + stamp + "-" + std::to_string(n);
    }
    return path;
}

}  // namespace

std::vector<std::string> import_transponder_files(const std::string& source, const std::string& target,
                                                  const std::string& backup_folder) {
    std::vector<std::string> copied;
    for (const char* name : TRANSPONDER_FILES) {
        const std::string from = source + name;
        if (!is_regular_file(from)) {
            continue;
        }
        const std::string data = read_file(from);
        const std::string to = target + name;
        // An identical target is neither rewritten nor reported, so a rerun copies nothing.
        if (is_regular_file(to)) {
            if (read_file(to) == data) {
                continue;
            }
            std::error_code error;
            // A failure to create the folder is not checked here.
            std::filesystem::create_directories(backup_folder, error);
            write_file_atomic(backup_name(backup_folder, name), read_file(to));
        }
        write_file_atomic(to, data);
        copied.emplace_back(name);
    }
    return copied;
}

}  // namespace brenvik::document
