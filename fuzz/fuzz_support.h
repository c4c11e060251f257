#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brenvik::fuzz {

// Every target first turns the readers' logging off: the inputs are malformed on purpose.
void quiet_logs();

// A folder of its own (in /dev/shm when there is one) for the life of the process, removed at exit.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The folder `name` inside, created if needed, as a path ending with the separator.
    std::string subfolder(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Removes everything inside `folder`, keeping the folder.
void empty_folder(const std::filesystem::path& folder);

void write_file(const std::filesystem::path& path, std::string_view content);

// Whether the run asked for the round-trip checks (BRENVIK_FUZZ_ROUNDTRIP=1): read, write, read
// again gives the same records. Off by default, so that plain runs look for crashes only.
bool roundtrip_checks();

// Stops the run the way a sanitizer does, so that the fuzzer keeps the input.
[[noreturn]] void fail(std::string_view what);

std::string_view as_text(const std::uint8_t* data, std::size_t size);

}  // namespace brenvik::fuzz
