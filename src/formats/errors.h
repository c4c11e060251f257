#pragma once

#include <string>

#include "base/errors.h"

namespace brenvik {

// A receiver file that cannot be read as its format; the text is what the user sees.
class FormatError : public Error {
public:
    using Error::Error;
};

// What `read` returns; a FormatError it throws comes out with the path of the file in front, so
// the user learns which file it is about.
template <class Read>
auto reading_file(const std::string& path, Read read) {
    try {
        return read();
    } catch (const FormatError& e) {
        throw FormatError(path + ": " + e.what());
    }
}

}  // namespace brenvik
