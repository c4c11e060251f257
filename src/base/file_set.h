#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.h"

namespace brenvik {

// Which files already in a folder belong to the set that a new one replaces.
using FileSetMember = std::function<bool(std::string_view name)>;

// Replaces a set of files in a folder as a whole: the receiver's files are read together, so a
// folder holding the new lamedb beside the old bouquet files is as broken as a half-written file.
//
// The new files are written into staging(); commit() puts them in place and removes the files of
// the old set (those `old_set` accepts) that the new set lacks. Other files stay. A reader sees
// the folder entirely old or entirely new:
// - a new folder is made beside its place and renamed into it;
// - a folder that holds only files is rebuilt beside itself (the files that stay are linked into
//   the new one) and exchanged with it by one rename;
// - where that is impossible (the root of a mounted file system, a folder with subfolders, a file
//   system without hard links), the staging folder lives inside the folder and a journal written
//   before the first file moves lets the next run finish what a killed run began.
// Dropped without commit(), the folder stays as it was. Every update first finishes or rolls back
// what a killed update of the same folder left (recover_file_set). Throws FileError.
class FileSetUpdate {
public:
    explicit FileSetUpdate(const std::string& folder, FileSetMember old_set = {});
    FileSetUpdate(const FileSetUpdate&) = delete;
    FileSetUpdate& operator=(const FileSetUpdate&) = delete;
    ~FileSetUpdate();

    // Where the new files go; ends with the separator.
    const std::string& staging() const { return staging_; }
    void commit();

private:
    enum class Mode { NEW, SWAP, JOURNAL };

    void swap_in();
    void journal_in();

    std::string folder_;  // absolute, without a trailing separator
    std::string parent_;
    FileSetMember old_set_;
    Mode mode_ = Mode::NEW;
    std::string staging_;
    int lock_fd_ = -1;
    bool done_ = false;
    // The staged files are flushed together, by the sync of commit(), rather than each on its own.
    std::optional<DeferredFlush> deferred_flush_;
};

// Finishes an update of `folder` that a killed run left half-applied (its journal says what to
// move) and removes the temporary folders of updates that never got that far. Readers call it
// before reading a folder. Throws FileError when a recorded update cannot be finished.
void recover_file_set(const std::string& folder);

}  // namespace brenvik
