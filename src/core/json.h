#pragma once

#ifdef _WIN32
// Qt declares a QDebug operator for MSG while MSG is still incomplete; the JSON type's
// implicit conversions then try to complete it in moc's files. Windows' own headers
// first make MSG complete.
#include <QtCore/qt_windows.h>
#endif
#include <nlohmann/json.hpp>

namespace orvel {

// Keeps the server's key order and the integer/float distinction, which value text depends on.
using Json = nlohmann::ordered_json;

// A member of a record, or null when the key is absent or the value is no object.
inline const Json& member(const Json& object, const char* key) {
    static const Json null;
    if (!object.is_object()) {
        return null;
    }
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

} // namespace orvel
