#pragma once

#include "core/json.h"
#include "ui/app_context.h"

namespace orvel {

class OverlayDialog;
struct ReceiptDocument;

// The receipt of one sale as the server composed it, over the current screen.
// Used by the sales desk and the sales history; every call opens a new dialog.
OverlayDialog* showReceiptDialog(const AppContext& ctx, const Json& receipt);

// Any receipt document, drawn in the receipt dialog with its close and print buttons.
OverlayDialog* showReceiptDocument(const AppContext& ctx, const ReceiptDocument& document);

} // namespace orvel
