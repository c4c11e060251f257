#pragma once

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

}  // namespace brenvik::test
