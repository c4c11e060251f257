#include <stdlib.h>

#include <filesystem>

#include "base/errors.h"
#include "base/files.h"
#include "commands.h"

namespace brenvik::cli {
namespace {

namespace fs = std::filesystem;

// Moves every file of `from` into `to` (made when missing), then removes `from`.
void move_into(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (!fs::exists(to, ec)) {
        fs::rename(from, to, ec);
        if (!ec) {
            return;
        }
        make_folders(to);
    }
    for (const auto& entry : fs::directory_iterator(from)) {
        fs::rename(entry.path(), fs::path(to) / entry.path().filename(), ec);
        if (ec) {
            throw FileError("Cannot move " + entry.path().string() + " into " + to + ": " + ec.message());
        }
    }
    fs::remove_all(from, ec);
}

}  // namespace

void write_through_temp_folder(const std::string& target,
                               const std::function<void(const std::string&)>& write) {
    const fs::path target_path = fs::absolute(fs::path(target).lexically_normal());
    const fs::path parent =
        target_path.has_filename() ? target_path.parent_path() : target_path.parent_path().parent_path();
    make_folders(parent.string());
    std::string temp = (parent / ".brenvik-convert-XXXXXX").string();
    if (!mkdtemp(temp.data())) {
        throw FileError("Cannot create a temporary folder in " + parent.string());
    }
    try {
        write(as_folder(temp));
        move_into(temp, target_path.string());
    } catch (...) {
        std::error_code ec;
        fs::remove_all(temp, ec);
        throw;
    }
}

}  // namespace brenvik::cli
