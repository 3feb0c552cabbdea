/*
 * Serialises a JSON tree to bytes by recursive descent: one buffer is passed down by reference,
 * containers write their punctuation around their children, and strings, keys and floats are
 * formatted here while other values go to the library's dump. A throw at any depth leaves through
 * writeWireJson, so a caller never gets half a body.
 */
#include "core/wire_json.h"

#include "core/number_text.h"

#include <cmath>
#include <stdexcept>

namespace orvel {

namespace {

void writeString(QByteArray& out, const std::string& s) {
    out.append('"');
    // Unsigned, or where plain char is signed the UTF-8 bytes from 0x80 up would count as below
    // 0x20 and be escaped.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out.append(buf);
            } else {
                out.append(static_cast<char>(c));
            }
        }
    }
    out.append('"');
}

void write(QByteArray& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::object: {
        out.append('{');
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) {
                out.append(',');
            }
            first = false;
            writeString(out, it.key());
            out.append(':');
            write(out, it.value());
        }
        out.append('}');
        break;
    }
    case Json::value_t::array: {
        out.append('[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) {
                out.append(',');
            }
            first = false;
            write(out, e);
        }
        out.append(']');
        break;
    }
    case Json::value_t::string:
        writeString(out, v.get_ref<const std::string&>());
        break;
    // Formatted apart from dump, so the value-text form holds at every depth of the tree.
    case Json::value_t::number_float: {
        const double d = v.get<double>();
        if (!std::isfinite(d)) {
            throw std::invalid_argument("Converting object to an encodable object failed: " +
                                        valueTextOfDouble(d).toStdString());
        }
        out.append(valueTextOfDouble(d).toLatin1());
        break;
    }
    // Integers, booleans and null arrive here.
    default:
        out.append(QByteArray::fromStdString(v.dump()));
    }
}

} // namespace

QByteArray writeWireJson(const Json& value) {
    QByteArray out;
    write(out, value);
    return out;
}

} // namespace orvel
