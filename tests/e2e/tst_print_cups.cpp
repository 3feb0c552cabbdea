// Receipts printed through a real print server: a private CUPS with its PDF printer, started
// by this test in a mount namespace of its own (the PDF backend reads its settings from a fixed
// path) and stopped after. Checks what the cashier is told, the PDF that lands, and the job's
// own document line by line.
#include "core/receipt_document.h"
#include "fixtures.h"
#include "printing/receipt_printer.h"
#include "receipt_samples.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <unistd.h>

using namespace orvel;
using namespace orvel::testing;

namespace {

// Used twice: as it stands for the page printer, and as the source from which rollPpd() makes the
// roll printer's description.
const char* kPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Turns each run of spaces and line breaks into one space. Expected and printed text both pass
// through it, so wrapping and column gaps in the PDF do not matter to the comparison.
QString squeeze(QString s) {
    return s.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

// Error output is merged into the result, so a failing tool's own message reaches the test log. A
// crash is reported as exit code -1, apart from the codes a program returns itself.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode) {
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    return QString::fromUtf8(p.readAll());
}

// The PDF printer's description with an 80 mm roll as its paper, as a receipt printer has.
QByteArray rollPpd() {
    QFile f(QString::fromLatin1(kPdfPpd));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray out;
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        // Turns a default such as "*DefaultPageSize: A4" into "*DefaultPageSize: Roll80". The trim
        // is needed because readLine keeps the line break.
        if (line.startsWith("*Default") && line.trimmed().endsWith(": A4")) {
            line.replace(": A4", ": Roll80");
        }
        // The original line goes out first, so each roll entry lands right after its A4 twin and
        // inside the same option block.
        out += line;
        // Sizes are in points: 227 / 72 * 25.4 is about 80 mm, and 850 is about 300 mm.
        const QByteArray size = "<</PageSize[227 850]/ImagingBBox null>>setpagedevice";
        if (line.startsWith("*PageSize A4/")) {
            out += "*PageSize Roll80/Roll 80 mm: \"" + size + "\"\n";
        } else if (line.startsWith("*PageRegion A4/")) {
            out += "*PageRegion Roll80/Roll 80 mm: \"" + size + "\"\n";
        } else if (line.startsWith("*ImageableArea A4/")) {
            // The printable area is the whole sheet, from 0 0 to 227 850, so this paper has no
            // margins.
            out += "*ImageableArea Roll80/Roll 80 mm: \"0 0 227 850\"\n";
        } else if (line.startsWith("*PaperDimension A4/")) {
            out += "*PaperDimension Roll80/Roll 80 mm: \"227 850\"\n";
        }
    }
    return out;
}

bool write(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

// The slots share one server, one spool and one output folder, and they must run in the order they
// are declared. The first needs a server with no printer, the second adds the page printer, the
// third adds the roll and makes it the default. PDFs and jobs are numbered across the whole run,
// so a receipt printed in an earlier slot shifts the numbers the later ones expect.
class TestPrintCups : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed before the directory that holds the server's files
    // is removed.
    QProcess m_cupsd;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // An empty string means success. Comparing the result with QString() therefore puts the tool's
    // message and exit code into the failure text.
    QString lpadmin(const QStringList& args) {
        int code = 0;
        const QString out = run(QStringLiteral("lpadmin"), args, &code);
        return code == 0 ? QString() : out + QStringLiteral(" (exit ") + QString::number(code) + u')';
    }

    // What printReceipt reports for a document, handed over on a pool as the application's.
    QString print(const ReceiptDocument& doc) {
        // An empty result means the receipt was handed over; otherwise it is the message for the
        // cashier. A task that ends without a value gives "no answer:" and its error, so it cannot
        // pass for success.
        QThreadPool pool;
        const auto r = runTask(printReceipt(doc, &pool), 30000);
        return r.value.value_or(QStringLiteral("no answer: ") + r.error.value_or(QString()));
    }

    // Waits for the n-th PDF to land in the printer's output folder.
    QString landed(int n) {
        QDir out(path(QStringLiteral("out")));
        QStringList pdfs;
        (void)QTest::qWaitFor(
            [&] {
                // Time order is newest first, so Reversed puts the oldest first and index n - 1 is
                // the n-th PDF of the run.
                pdfs = out.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed);
                return pdfs.size() >= n;
            },
            30000);
        // The backend writes in place: wait until the file stops growing.
        if (pdfs.size() < n) {
            return {};
        }
        const QString file = out.filePath(pdfs.at(n - 1));
        qint64 size = -1;
        (void)QTest::qWaitFor(
            [&] {
                const qint64 now = QFileInfo(file).size();
                // Takes two equal, non-zero sizes in a row. The size starts at -1, so the first
                // look never counts as steady. pdfinfo must then be able to read the file, which a
                // half-written PDF does not allow.
                const bool steady = now > 0 && now == size;
                size = now;
                return steady && run(QStringLiteral("pdfinfo"), {file}).contains(QStringLiteral("Pages:"));
            },
            30000);
        return file;
    }

    // The job's document as the application sent it, kept in the spool.
    QString spooledText(int job) {
        // Job 1 becomes spool/d00001-001: the number padded to five digits, then the job's first
        // document. It is still there after printing because of PreserveJobFiles in the server's
        // settings.
        const QString doc = path(QStringLiteral("spool/d%1-001").arg(job, 5, 10, QLatin1Char('0')));
        (void)QTest::qWaitFor([&] { return QFileInfo::exists(doc); }, 10000);
        return squeeze(run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), doc, QStringLiteral("-")}));
    }

    // Converts points to millimetres: A4 at 595 x 842 comes out as about 209.9 x 297. If pdfinfo
    // gives no size, the result is an invalid QSizeF of -1 x -1, which fails the checks on width.
    static QSizeF pageSizeMm(const QString& pdf) {
        const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
                           .match(run(QStringLiteral("pdfinfo"), {pdf}));
        return m.hasMatch()
                   ? QSizeF(m.captured(1).toDouble() / 72 * 25.4, m.captured(2).toDouble() / 72 * 25.4)
                   : QSizeF();
    }

    // Looks for each part of a line on its own, since the columns may be spaced differently in the
    // extracted text. Presence is checked, not order.
    void checkLines(const ReceiptDocument& doc, const QString& printed) {
        for (const ReceiptLine& line : doc.lines) {
            for (const QString& part : {line.left, line.sub, line.middle, line.right}) {
                if (!part.trimmed().isEmpty()) {
                    QVERIFY2(printed.contains(squeeze(part)),
                             qPrintable(part + QStringLiteral(" in: ") + printed));
                }
            }
        }
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, so none of the print tests run without
        // root.
        if (geteuid() != 0) {
            QSKIP("a private print server needs its own mount namespace, which needs root");
        }
        // findExecutable searches PATH alone, which may leave out /usr/sbin, so that folder is
        // tried as well.
        for (const char* tool : {"cupsd", "lpadmin", "unshare", "pdfinfo", "pdftotext"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() ||
                         QFileInfo::exists(QStringLiteral("/usr/sbin/") + QString::fromLatin1(tool)),
                     tool);
        }
        QVERIFY(m_dir.isValid());
        const QString root = m_dir.path();
        for (const char* d :
             {"etc", "etc/ppd", "etc/ssl", "spool", "spool/tmp", "log", "cache", "state", "out"}) {
            QVERIFY(QDir().mkpath(path(QString::fromLatin1(d))));
            // Filters run as the unprivileged print user.
            QFile::setPermissions(path(QString::fromLatin1(d)), QFileDevice::Permissions(0x7755));
        }
        // QTemporaryDir creates its folder for the owner alone, which would shut the filters out
        // of everything below it. Qt's flags use one hex digit per class, so 0x7755 is full access
        // for the owner and read and enter for the others.
        QFile::setPermissions(root, QFileDevice::Permissions(0x7755));
        const QByteArray r = root.toUtf8();
        // The server listens on a socket inside the test's folder, so it cannot clash with one
        // already on the machine. The open policy lets lpadmin add printers without a password
        // prompt.
        QVERIFY(write(path(QStringLiteral("etc/cupsd.conf")),
                      "Listen " + r +
                          "/cups.sock\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                          "PreserveJobFiles Yes\nDefaultAuthType None\n"
                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                          "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n"));
        QVERIFY(write(path(QStringLiteral("etc/cups-files.conf")),
                      "ServerRoot " + r + "/etc\nRequestRoot " + r + "/spool\nTempDir " + r +
                          "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nErrorLog " + r +
                          "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                          "/log/page_log\n"));
        // Named and anonymous users' output goes to the same folder, the one landed() watches.
        // Label 1 puts the job number in the file name, so printing the same receipt again does
        // not overwrite the earlier PDF.
        QVERIFY(write(path(QStringLiteral("etc/cups-pdf.conf")),
                      "Out " + r + "/out\nAnonDirName " + r + "/out\nLabel 1\nGrp root\n"));
        QVERIFY(write(path(QStringLiteral("roll80.ppd")), rollPpd()));

        // Everything the print server reads from /etc/cups is this test's.
        m_cupsd.setProcessChannelMode(QProcess::ForwardedChannels);
        // The argument after the script becomes $0, which hands the folder to the shell without
        // quoting it into the script. The bind mount is seen only inside the new namespace. exec
        // replaces the shell, so terminate() later reaches cupsd itself.
        m_cupsd.start(
            QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount --bind \"$0/etc\" /etc/cups && exec cupsd -f -c \"$0/etc/cupsd.conf\" "
                            "-s \"$0/etc/cups-files.conf\""),
             root});
        QVERIFY(m_cupsd.waitForStarted());
        // Set for the whole process, so the command line tools and the application's own printing
        // both talk to this server. PRINTER and LPDEST are cleared because they would take
        // precedence over the default set with lpadmin -d.
        qputenv("CUPS_SERVER", r + "/cups.sock");
        qunsetenv("PRINTER");
        qunsetenv("LPDEST");
        // waitForStarted only says that unshare was launched. Printing needs the scheduler to
        // answer, so lpstat is polled until it does.
        QVERIFY2(QTest::qWaitFor(
                     [] {
                         return run(QStringLiteral("lpstat"), {QStringLiteral("-r")})
                             .contains(QStringLiteral("is running"));
                     },
                     20000),
                 "the print server did not start");
    }

    // Asks the server to stop and gives it ten seconds before killing it, then waits again so that
    // the process is gone before the folder is.
    void cleanupTestCase() {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished();
            }
        }
    }

    // The server runs but has no printer: the cashier is told, nothing is sent.
    void noPrinter_saysSo() {
        // Has to run before a printer is added. It also sends no job, which is why the next slot
        // can count from 1.
        QCOMPARE(print(saleReceiptDocument(Json::parse(kSaleReceipt))), QStringLiteral("Принтер не найден"));
    }

    // A page printer: both receipts land as A4 pages, and the documents sent carry every line.
    void pagePrinter_bothReceiptsLand() {
        QCOMPARE(
            lpadmin({QStringLiteral("-p"), QStringLiteral("pdf"), QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), QString::fromLatin1(kPdfPpd)}),
            QString());
        QCOMPARE(lpadmin({QStringLiteral("-d"), QStringLiteral("pdf")}), QString());

        const ReceiptDocument sale = saleReceiptDocument(Json::parse(kSaleReceipt));
        const ReceiptDocument ret = returnReceiptDocument(Json::parse(kReturnReceipt));
        // The first PDF is awaited before the second receipt is printed, so the order of the files
        // by time matches the order of the jobs.
        QCOMPARE(print(sale), QString());
        const QString first = landed(1);
        QVERIFY2(!first.isEmpty(), "no PDF landed");
        QCOMPARE(print(ret), QString());
        const QString second = landed(2);
        QVERIFY2(!second.isEmpty(), "the second PDF did not land");
        for (const QString& pdf : {first, second}) {
            const QSizeF mm = pageSizeMm(pdf);
            // A4 in whole points is not exactly 210 x 297 mm, hence the tolerance of 1 mm.
            QVERIFY2(qAbs(mm.width() - 210) < 1 && qAbs(mm.height() - 297) < 1, qPrintable(pdf));
        }
        checkLines(sale, spooledText(1));
        checkLines(ret, spooledText(2));
    }

    // A receipt printer with an 80 mm roll: the receipt is laid out for the roll.
    void rollPrinter_receiptOnTheRoll() {
        // Same backend and output folder as the page printer; what differs is the description,
        // whose default paper is the roll.
        QCOMPARE(
            lpadmin({QStringLiteral("-p"), QStringLiteral("roll"), QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), path(QStringLiteral("roll80.ppd"))}),
            QString());
        // print() names no printer, so moving the default is what sends the next receipt to the
        // roll.
        QCOMPARE(lpadmin({QStringLiteral("-d"), QStringLiteral("roll")}), QString());
        const ReceiptDocument sale = saleReceiptDocument(Json::parse(kSaleReceipt));
        QCOMPARE(print(sale), QString());
        // The third PDF and job of the run, after the two from the page printer.
        const QString pdf = landed(3);
        QVERIFY2(!pdf.isEmpty(), "no PDF landed");
        // Only the width is checked: 227 points is 80.08 mm, well within the tolerance.
        QVERIFY2(qAbs(pageSizeMm(pdf).width() - 80) < 1.5, qPrintable(run(QStringLiteral("pdfinfo"), {pdf})));
        checkLines(sale, spooledText(3));
    }
};

// Runs the slots in the order of declaration, which the shared printers and job numbers depend on.
QTEST_MAIN(TestPrintCups)
#include "tst_print_cups.moc"
