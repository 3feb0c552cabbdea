// The receipt documents painted as print jobs, written to PDF by Qt's own PDF output and read
// back with pdftotext: every line of a sale and a return receipt, on 58 and 80 mm rolls and A4.
#include "core/receipt_document.h"
#include "printing/receipt_printer.h"
#include "receipt_samples.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace orvel;
using namespace orvel::testing;

// QTest stores the column type by its meta-type, so Paper is registered here for addColumn and
// QFETCH; the macro specialises a Qt template and has to stay at global scope.
Q_DECLARE_METATYPE(orvel::Paper)

namespace {

// Applied both to the extracted text and to the expected part, so a line wrap or column gap in the
// PDF can't break a match: "Total \n  12" becomes "Total 12".
QString squeeze(QString s) {
    return s.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

} // namespace

class TestReceiptPrint : public QObject {
    Q_OBJECT
private slots:
    // Crosses three papers with both receipt kinds, giving six rows. The row tag also ends up in
    // the file name of the optional PDF copy.
    void everyLineLands_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("isReturn");
        QTest::addColumn<Paper>("paper");
        QTest::addColumn<double>("widthMm");
        for (const auto& [name, paper, width] :
             {std::tuple{"58 mm", Paper::Roll58, 58.0}, std::tuple{"80 mm", Paper::Roll80, 80.0},
              std::tuple{"A4", Paper::Page, 210.0}}) {
            QTest::newRow(qPrintable(QStringLiteral("sale, ") + QLatin1String(name)))
                << QByteArray(kSaleReceipt) << false << paper << width;
            QTest::newRow(qPrintable(QStringLiteral("return, ") + QLatin1String(name)))
                << QByteArray(kReturnReceipt) << true << paper << width;
        }
    }
    void everyLineLands() {
        QFETCH(QByteArray, record);
        QFETCH(bool, isReturn);
        QFETCH(Paper, paper);
        QFETCH(double, widthMm);
        const Json r = Json::parse(record.toStdString());
        const ReceiptDocument doc = isReturn ? returnReceiptDocument(r) : saleReceiptDocument(r);
        // Deletes the directory and the PDF when the row ends, so it must outlive both external
        // tools and the copy at the end.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("receipt.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // The returned string has to be empty for the row to go on.
        QCOMPARE(printDocument(printer, doc, paper), QString());
#ifdef Q_OS_WIN
        // The PDF is printed; reading it back needs poppler's pdftotext, a Linux tool here.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            // Checked before the skip because QSKIP leaves the function at once.
            QVERIFY(QFileInfo(pdf).size() > 0);
            QSKIP("pdftotext is not installed");
        }
#endif

        QProcess text;
        // -raw keeps the text in content stream order, and the final "-" sends it to standard
        // output.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        // False if the tool can't start or runs past 20 seconds.
        QVERIFY(text.waitForFinished(20000));
        const QString printed = squeeze(QString::fromUtf8(text.readAllStandardOutput()));
        for (const ReceiptLine& line : doc.lines) {
            // Blank parts are passed over; the others are searched for one by one, so the gap
            // between columns doesn't matter.
            for (const QString& part : {line.left, line.sub, line.middle, line.right}) {
                if (!part.trimmed().isEmpty()) {
                    QVERIFY2(printed.contains(squeeze(part)),
                             qPrintable(part + QStringLiteral(" in: ") + printed));
                }
            }
        }
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(20000));
        const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
                           .match(QString::fromUtf8(info.readAllStandardOutput()));
        QVERIFY(m.hasMatch());
        // PDF points are 1/72 inch: 164.4 pts / 72 * 25.4 is about 58.0 mm. The 1 mm tolerance
        // absorbs rounding to points.
        QVERIFY2(qAbs(m.captured(1).toDouble() / 72 * 25.4 - widthMm) < 1.0, qPrintable(m.captured(0)));
        QVERIFY(m.captured(2).toDouble() / 72 * 25.4 > 40);
        // Reached only when the checks above passed. "sale, 58 mm" is saved as
        // print-sale-58_mm.pdf; QFile::copy doesn't overwrite an existing file.
        if (const QString shots = qEnvironmentVariable("ORVEL_SHOTS_DIR"); !shots.isEmpty()) {
            QFile::copy(pdf, shots + QStringLiteral("/print-") +
                                 QString::fromLatin1(QTest::currentDataTag())
                                     .replace(QLatin1String(", "), QLatin1String("-"))
                                     .replace(QLatin1Char(' '), QLatin1Char('_')) +
                                 QStringLiteral(".pdf"));
        }
    }
};

QTEST_MAIN(TestReceiptPrint)
#include "tst_receipt_print.moc"
