#pragma once

#include "core/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvel {

// A list of the metadata record: empty for absent or null; TypeFailure for another type.
Json metadataList(const Json& record, const char* key);
// A list's first entry whose "is_default" is the boolean true, else its first entry (the
// list is not empty).
const Json& defaultEntry(const Json& list);
// The "id" of a list's first entry whose "is_default" is the boolean true, else of its first
// entry (the list is not empty); TypeFailure when that entry is no object or its "id" is
// neither an integer nor null.
Json defaultEntryId(const Json& list, const char* listName);

// What a product search answer asks of the desk, for the text that was searched.
struct SearchOutcome {
    enum Kind { AddOne, NotFound, Choose } kind = NotFound;
    Json product;  // AddOne: the product to add
    Json products; // Choose: the list to choose from
};
// Throws TypeFailure for an answer without a list of objects "products".
SearchOutcome readSearchAnswer(const Json& response, const QString& searched);

// One line of a sale found for a return and how much of it comes back.
struct ReturnLine {
    Json record;              // the line as received
    QString id;               // value text of "id": names the line in the request
    double price = 0;         // unit price; a value of another type counts as 0
    double maxReturnable = 0; // the bound of returnQty; another type counts as 0
    double returnQty = 0;
};

struct ReturnSearch {
    std::optional<Json> sale; // none for an absent or null "sale"
    QList<ReturnLine> lines;
};
// Throws TypeFailure for a "sale" that is neither an object nor null, or "items" that are
// not a list of objects.
ReturnSearch readReturnSearch(const Json& record);

} // namespace orvel
