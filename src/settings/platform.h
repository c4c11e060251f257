#pragma once

#include <optional>
#include <string>

#include "base/files.h"

namespace brenvik {

#if defined(__APPLE__)
inline constexpr bool IS_DARWIN = true;
#else
inline constexpr bool IS_DARWIN = false;
#endif
#if defined(_WIN32)
inline constexpr bool IS_WIN = true;
#else
inline constexpr bool IS_WIN = false;
#endif
#if defined(__linux__)
inline constexpr bool IS_LINUX = true;
#else
inline constexpr bool IS_LINUX = false;
#endif

// The value of the environment variable GTK_PATH (the resource location on macOS), if set.
std::optional<std::string> gtk_path();

// The user's home folder, read from the environment on every call (tests change it).
std::string home_folder();

// The language code of the system locale ("de_DE" of "de_DE.UTF-8"), "en_US" when there is none.
std::string system_language();

}  // namespace brenvik
