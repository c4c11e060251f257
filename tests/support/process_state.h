#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brenvik::test {

// Process-wide state that a test changes goes back as it was when the test's guard ends, even
// when an assertion leaves the test early: one test's language or folder never leaks into the next.

// An environment variable, set or unset for the guard's life.
class ScopedEnv {
public:
    // Keeps the variable's value to restore; the test may change it meanwhile.
    explicit ScopedEnv(std::string name);
    ScopedEnv(std::string name, const std::string& value);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// The local time zone (TZ), read again by the C library when the guard begins and ends.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone);
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
    ~ScopedTimeZone();

private:
    std::optional<ScopedEnv> env_;
};

// The working folder; with a folder, the process works there for the guard's life.
class ScopedWorkingFolder {
public:
    ScopedWorkingFolder();
    explicit ScopedWorkingFolder(const std::filesystem::path& folder);
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
    ~ScopedWorkingFolder();

private:
    std::filesystem::path saved_;
};

}  // namespace brenvik::test
