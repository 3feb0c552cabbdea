/*
 * Reads an exception's text as UTF-8, for showing in notices.
 */
#include "core/failure.h"

namespace orvel {

QString failureText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace orvel
