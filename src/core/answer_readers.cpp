/*
 * Turns parsed server answers into the values the desk works with and throws TypeFailure where the
 * JSON has the wrong shape. Each reader checks the container before it looks inside, so a bad
 * answer is refused as a whole and not half read. The functions keep no state between calls.
 * defaultEntryId() builds on defaultEntry(); the two search readers stand alone.
 */
#include "core/answer_readers.h"

#include "core/failure.h"
#include "core/number_text.h"

namespace orvel {

Json metadataList(const Json& record, const char* key) {
    const auto it = record.is_object() ? record.find(key) : record.end();
    if (it == record.end() || it->is_null()) {
        return Json::array();
    }
    if (!it->is_array()) {
        throw TypeFailure(QStringLiteral("TypeError: \"%1\" is not a list").arg(QLatin1String(key)));
    }
    return *it;
}

// The result refers into `list`, so it may be used only while that list lives and is unchanged.
const Json& defaultEntry(const Json& list) {
    for (const Json& e : list) {
        const Json& d = member(e, "is_default");
        // The type is tested first because get<bool>() throws on other types; 1 or "true" does not
        // mark a default.
        if (d.is_boolean() && d.get<bool>()) {
            return e;
        }
    }
    return list.front();
}

Json defaultEntryId(const Json& list, const char* listName) {
    const Json* chosen = &defaultEntry(list);
    if (!chosen->is_object()) {
        throw TypeFailure(
            QStringLiteral("TypeError: an entry of \"%1\" is not an object").arg(QLatin1String(listName)));
    }
    const Json& id = member(*chosen, "id");
    // A null id passes and is returned as null, so the caller has to expect it.
    if (!id.is_null() && !id.is_number_integer()) {
        throw TypeFailure(
            QStringLiteral("TypeError: the default entry of \"%1\" has an \"id\" that is not an integer")
                .arg(QLatin1String(listName)));
    }
    return id;
}

SearchOutcome readSearchAnswer(const Json& response, const QString& searched) {
    const auto it = response.is_object() ? response.find("products") : response.end();
    if (it == response.end() || !it->is_array()) {
        throw TypeFailure(QStringLiteral("TypeError: the search answer has no list \"products\""));
    }
    const Json& products = *it;
    // The whole list is checked before choosing, so one bad element refuses the answer even if a
    // match stands before it.
    for (const Json& p : products) {
        if (!p.is_object()) {
            throw TypeFailure(QStringLiteral("TypeError: a product of the search answer is not an object"));
        }
    }
    SearchOutcome out;
    // A single product is taken without comparing its codes with the searched text.
    if (products.size() == 1) {
        out.kind = SearchOutcome::AddOne;
        out.product = products.front();
        return out;
    }
    if (products.empty()) {
        return out;
    }
    // Compared as a JSON string: searching 123 matches "123" but not the number 123. The first
    // match in the list's order wins.
    const Json wanted = searched.toStdString();
    for (const Json& p : products) {
        if (member(p, "barcode") == wanted || member(p, "sku") == wanted) {
            out.kind = SearchOutcome::AddOne;
            out.product = p;
            return out;
        }
    }
    out.kind = SearchOutcome::Choose;
    out.products = products;
    return out;
}

ReturnSearch readReturnSearch(const Json& record) {
    const Json& sale = member(record, "sale");
    if (!sale.is_null() && !sale.is_object()) {
        throw TypeFailure(QStringLiteral("TypeError: \"sale\" is not an object"));
    }
    const auto items = record.is_object() ? record.find("items") : record.end();
    if (items == record.end() || !items->is_array()) {
        throw TypeFailure(QStringLiteral("TypeError: the answer has no list \"items\""));
    }
    // Does not read numeric strings: "5" counts as 0.
    const auto numberOrZero = [](const Json& line, const char* key) {
        const Json& v = member(line, key);
        return v.is_number() ? v.get<double>() : 0.0;
    };
    ReturnSearch out;
    for (const Json& item : *items) {
        if (!item.is_object()) {
            throw TypeFailure(QStringLiteral("TypeError: an element of \"items\" is not an object"));
        }
        ReturnLine l;
        l.record = item;
        l.id = valueText(member(item, "id"));
        l.price = numberOrZero(item, "price");
        l.maxReturnable = numberOrZero(item, "max_returnable");
        out.lines.append(std::move(l));
    }
    if (sale.is_object()) {
        out.sale = sale;
    }
    return out;
}

} // namespace orvel
