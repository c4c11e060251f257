#pragma once

#include <stdexcept>
#include <string>

namespace brenvik {

// Failures that reach the user carry the text the user sees.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file or folder could not be read or written.
class FileError : public Error {
public:
    using Error::Error;
};

// A file that must be new already exists.
class FileExistsError : public FileError {
public:
    using FileError::FileError;
};

// An edit of the lists that is refused (a name taken, an empty text, a row that is gone); nothing
// was changed.
class EditError : public Error {
public:
    using Error::Error;
};

// An outside name would leave the folder it is meant for.
class UnsafePathError : public Error {
public:
    using Error::Error;
};

}  // namespace brenvik
