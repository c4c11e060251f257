#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/errors.h"

namespace brenvik {

// Limits of a theme archive. An icon theme runs to some ten thousand small files and a few
// dozen megabytes; far more than that is a damaged or hostile archive.
struct ThemeArchiveLimits {
    size_t max_entries = 100000;
    size_t max_total_size = size_t{512} << 20;
};

// Unpacks a theme archive (a zip, or a tar plain or compressed with xz or gzip) into the themes
// folder `target`, made when missing. Only folders and regular files are taken; a member with an
// absolute name, a ".." part, a link of either kind, a device or a FIFO refuses the whole
// archive, and so does going over the limits. The archive is unpacked into a hidden temporary
// folder inside `target` first; only when all of it was read are its top-level folders moved into
// place, a folder of the same name replaced. Files at the archive's top level belong to no theme
// and are left out. Returns the names of the folders moved in, in name order. Throws FileError
// with the reason; `target` then holds what it held before.
std::vector<std::string> unpack_theme_archive(const std::string& archive_path, const std::string& target,
                                              const ThemeArchiveLimits& limits = {});

}  // namespace brenvik
