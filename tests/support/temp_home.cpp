/*
 * Gives each googletest test a fresh HOME under /tmp through an event listener that creates it
 * before the test and deletes it afterwards. Helpers work below it: making subfolders, writing
 * text, listing files, converting text to another charset, and a guard that makes a folder
 * unwritable.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_env.h"

namespace brenvik::test {
namespace {

std::string current_home;

class TempHomeListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        char pattern[] = "/tmp/brenvik-home-XXXXXX";
        const char* made = mkdtemp(pattern);
        // mkdtemp fills in the X's in place; on failure the run aborts instead of continuing with
        // the previous HOME.
        if (!made) {
            std::abort();
        }
        current_home = made;
        setenv("HOME", made, 1);
    }

    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ec;
        // The error_code form keeps the cleanup from throwing when removal fails.
        std::filesystem::remove_all(current_home, ec);
    }
};

}  // namespace

const std::string& home() {
    return current_home;
}

std::string temp_folder(const std::string& name) {
    const auto path = std::filesystem::path(current_home) / name;
    std::filesystem::create_directories(path);
    // The trailing slash lets callers append a file name directly.
    return path.string() + "/";
}

void write_text(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

void install_temp_home() {
    testing::UnitTest::GetInstance()->listeners().Append(new TempHomeListener);
}

std::map<std::string, std::string> regular_files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return files;
}

ReadOnlyFolder::ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
    const std::string command =
        geteuid() == 0 ? "chattr +i '" + folder_ + "' 2>/dev/null" : "chmod 0555 '" + folder_ + "'";
    // locked_ is true only when the command exits 0; for root a chattr failure is silenced and
    // leaves the folder unlocked.
    locked_ = std::system(command.c_str()) == 0;
}

ReadOnlyFolder::~ReadOnlyFolder() {
    unlock();
}

bool ReadOnlyFolder::unlock() {
    if (!locked_) {
        return true;
    }
    const std::string command =
        geteuid() == 0 ? "chattr -i '" + folder_ + "'" : "chmod 0755 '" + folder_ + "'";
    // If unlocking fails, locked_ stays true and false is returned.
    locked_ = std::system(command.c_str()) != 0;
    return !locked_;
}

std::string encoded(const std::string& utf8, const char* charset) {
    gsize written = 0;
    gchar* converted = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), charset, "UTF-8", nullptr,
                                 &written, nullptr);
    // A failed conversion is a non-fatal test failure naming the charset, and yields an empty
    // string.
    EXPECT_NE(converted, nullptr) << charset;
    std::string bytes = converted ? std::string(converted, written) : std::string();
    g_free(converted);
    return bytes;
}

}  // namespace brenvik::test
