/*
 * Helpers shared by the fuzz targets: silencing logs once per process, a scratch folder held for
 * the process's life, emptying folders and writing files, a switch read from the environment, a
 * failure that aborts, and the view of input bytes as text. Setup steps that cannot go on abort
 * instead of throwing, so a broken environment is never mistaken for a refused input.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "base/log.h"

namespace brenvik::fuzz {

namespace fs = std::filesystem;

void quiet_logs() {
    // The static initialiser runs the lambda once, however many inputs call this.
    static const bool done = [] {
        set_log_level(LogLevel::CRITICAL);
        return true;
    }();
    (void)done;
}

ScratchFolder::ScratchFolder(std::string_view prefix) {
    // Memory-backed when possible: the writers sync every file they replace, which on a disk
    // would make each input cost milliseconds.
    std::error_code error;
    // The error_code overload lets a missing /dev/shm fall back to the temporary folder instead of
    // throwing.
    const fs::path base =
        fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp fills in the XXXXXX in place through the writable buffer; without a folder no input
    // can run, so the process aborts.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Errors while removing are ignored; as the folders are static, this runs at process exit.
    fs::remove_all(path_, ignored);
}

std::string ScratchFolder::subfolder(const std::string& name) const {
    const auto folder = path_ / name;
    fs::create_directories(folder);
    // The trailing "/" lets targets build paths by concatenation, as in in + "bouquets.tv".
    return folder.string() + "/";
}

// Uses the throwing overloads, so a failure to remove an entry raises a filesystem_error.
void empty_folder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
}

void write_file(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

bool roundtrip_checks() {
    static const bool on = [] {
        const char* value = std::getenv("BRENVIK_FUZZ_ROUNDTRIP");
        // Read once per process; only the exact value "1" turns the checks on.
        return value != nullptr && std::string_view(value) == "1";
    }();
    return on;
}

void fail(std::string_view what) {
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    // An empty input gives a default view, so a null data pointer is never used to build one.
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace brenvik::fuzz
