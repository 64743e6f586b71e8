#pragma once

#include "util/Error.h"

// Raised by the NF-e readers (XML and TXT) when a document cannot be read; the message is the
// reader's own text.
class NFeError : public VexiloError {
public:
    using VexiloError::VexiloError;
};
