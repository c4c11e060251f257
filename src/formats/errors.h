#pragma once

#include "base/errors.h"

namespace brenvik {

// A receiver file that cannot be read as its format; the text is what the user sees.
class FormatError : public Error {
public:
    using Error::Error;
};

}  // namespace brenvik
