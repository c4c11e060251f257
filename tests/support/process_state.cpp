/*
 * Guards that record process-wide state when built and put it back when destroyed: an environment
 * variable (its old value, or unset if it had none), TZ with tzset rerun after each change, and
 * the working folder.
 */
#include "process_state.h"

#include <stdlib.h>
#include <time.h>

#include <utility>

namespace brenvik::test {

ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)) {
    if (const char* value = getenv(name_.c_str())) {
        saved_ = value;
    }
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name)) {
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone) : env_(std::in_place, "TZ", zone) {
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    // TZ must be restored before tzset runs, or the C library keeps the test's zone.
    env_.reset();
    tzset();
}

ScopedWorkingFolder::ScopedWorkingFolder() : saved_(std::filesystem::current_path()) {}

ScopedWorkingFolder::ScopedWorkingFolder(const std::filesystem::path& folder) : ScopedWorkingFolder() {
    std::filesystem::current_path(folder);
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
}

}  // namespace brenvik::test
