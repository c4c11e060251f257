#pragma once

#include <map>
#include <string>

namespace brenvik::test {

// The temporary HOME of the running test (made before it starts, removed after it ends).
const std::string& home();

// A fresh temporary folder below the test's HOME.
std::string temp_folder(const std::string& name = "tmp");

// Gives every test its own temporary HOME (call once, before RUN_ALL_TESTS).
void install_temp_home();

// Writes `data` to `path`, creating parent folders.
void write_text(const std::string& path, const std::string& data);

// The UTF-8 text in `charset`, as a PC program would have written it (a failure when it cannot be).
std::string encoded(const std::string& utf8, const char* charset);

// The regular files directly in a folder (subfolders left out), by name, with their bytes.
std::map<std::string, std::string> regular_files(const std::string& folder);

// Makes a folder one that nobody may write into while it lives: immutable for root (whom modes
// do not stop), read-only by mode for anybody else. `locked()` says whether that worked here.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool locked() const { return locked_; }
    // Writable again before the guard ends; true when that worked.
    bool unlock();

private:
    std::string folder_;
    bool locked_ = false;
};

}  // namespace brenvik::test
