/*
 * Turns the status fields of a sale record into a badge colour and a badge text by comparing exact
 * strings.
 */
#include "core/status_colour.h"

#include "core/number_text.h"

namespace orvel {

StatusColour statusColour(const Json& status) {
    // get_ref throws for a value that is not a string, so a null or a number leaves here as grey.
    if (!status.is_string()) {
        return StatusColour::Grey;
    }
    const auto& s = status.get_ref<const std::string&>();
    if (s == "PAID" || s == "COMPLETED") {
        return StatusColour::Green;
    }
    if (s == "PENDING" || s == "PARTIAL") {
        return StatusColour::Orange;
    }
    if (s == "CANCELED") {
        return StatusColour::Red;
    }
    if (s == "DEBT") {
        return StatusColour::AccentRed;
    }
    return StatusColour::Grey;
}

QString badgeText(const Json& sale) {
    const Json& status = member(sale, "status");
    if (status.is_string() && status.get_ref<const std::string&>() == "CANCELED") {
        return QStringLiteral("CANCELED");
    }
    return valueText(member(sale, "payment_status")).toUpper();
}

} // namespace orvel
