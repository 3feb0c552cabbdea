#pragma once

#include <QString>

namespace orvel {

// A scanner types a code as key presses, which the system reads through the cashier's
// keyboard layout: with the Russian layout on, the label SKU-0001 arrives as ЫЛГ-0001, and
// with the Kyrgyz one, built on it, as ЫЛГө0001. Barcodes hold only ASCII, so a run that
// holds a letter of those layouts was typed under one; this reads the run back as the keys'
// US-layout characters. A run without such a letter comes back as it is.
QString codeFromCyrillicLayout(const QString& run);

} // namespace orvel
