/*
 * Picks an exception's user text by its dynamic type.
 */
#include "util/Error.h"

QString errorText(const std::exception& e) {
    if (const auto* error = dynamic_cast<const VexiloError*>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}
