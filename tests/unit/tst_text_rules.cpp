/*
 * Checks how values from JSON, from typing and from the screen become display text, wire bytes,
 * colours and window positions, by calling free functions in orvel with fixed input. A slot ending
 * in _data fills a table, and Qt Test then runs the slot of the same base name once per row, which
 * reads its cells with QFETCH by column name and type. A column renamed or retyped in one of the
 * two must change in the other, or the row fails at run time. Slots without a table hold cases
 * that need a different check. The test class has no fields, so no slot depends on an earlier one.
 */
#include "core/centring.h"
#include "core/charset.h"
#include "core/keyboard_layout.h"
#include "core/number_text.h"
#include "core/status_colour.h"
#include "core/wire_json.h"

#include <QTest>

#include <cmath>

using namespace orvel;

// The macro has to stand at global scope, so the enums are named in full and declared ahead of the
// class that puts them in test columns.
Q_DECLARE_METATYPE(orvel::BodyCharset)
Q_DECLARE_METATYPE(orvel::StatusColour)

class TestTextRules : public QObject {
    Q_OBJECT
private slots:
    // The kind of JSON number decides the text: an integer token has no point, while a float shows
    // a point or an exponent. 1500.00 is parsed to the double 1500, so its second zero is lost and
    // it prints as 1500.0.
    void valueText_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer") << QByteArray("1500") << QStringLiteral("1500");
        QTest::newRow("negative integer") << QByteArray("-42") << QStringLiteral("-42");
        QTest::newRow("float integral") << QByteArray("1500.00") << QStringLiteral("1500.0");
        QTest::newRow("float fraction") << QByteArray("1500.50") << QStringLiteral("1500.5");
        QTest::newRow("tenth") << QByteArray("0.1") << QStringLiteral("0.1");
        // This is the shortest text that reads back as the same double; cutting it to 15 digits
        // would give 0.3, which is a different number.
        QTest::newRow("shortest sum")
            << QByteArray("0.30000000000000004") << QStringLiteral("0.30000000000000004");
        // Exponent form starts at 1e21 and carries an explicit plus. The row below 1e21, about
        // 1.23e20, still prints all its digits and a final .0.
        QTest::newRow("1e21") << QByteArray("1e21") << QStringLiteral("1e+21");
        QTest::newRow("1.5e21") << QByteArray("1.5e21") << QStringLiteral("1.5e+21");
        QTest::newRow("below 1e21") << QByteArray("123456789012345680000.0")
                                    << QStringLiteral("123456789012345680000.0");
        // The lower limit lies between these two rows: 1e-6 is written out in full, 1e-7 is not.
        QTest::newRow("1e-7") << QByteArray("1e-7") << QStringLiteral("1e-7");
        QTest::newRow("1e-6 stays plain") << QByteArray("0.000001") << QStringLiteral("0.000001");
        // A string is not read as a number, so its blanks and its trailing zero survive.
        QTest::newRow("string unchanged") << QByteArray("\" 1500.50 \"") << QStringLiteral(" 1500.50 ");
        QTest::newRow("true") << QByteArray("true") << QStringLiteral("true");
        QTest::newRow("false") << QByteArray("false") << QStringLiteral("false");
        QTest::newRow("null") << QByteArray("null") << QStringLiteral("null");
        QTest::newRow("negative zero float") << QByteArray("-0.0") << QStringLiteral("-0.0");
        QTest::newRow("cyrillic") << QByteArray("\"Молоко\"") << QStringLiteral("Молоко");
    }
    void valueText() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // Inside the class the slot's name hides the function of the same name, so the call needs
        // the orvel:: prefix; the other slots named after their function do the same.
        QCOMPARE(orvel::valueText(Json::parse(json.toStdString())), expected);
    }
    // A null pointer stands for a missing value and gives the same text as a JSON null. The cast
    // picks the pointer overload, since a bare nullptr can also become a Json value.
    void valueText_absentIsNull() {
        QCOMPARE(orvel::valueText(static_cast<const Json*>(nullptr)), u"null"_qs);
    }
    void valueText_computedDoubles() {
        QCOMPARE(valueTextOfDouble(10), u"10.0"_qs);
        QCOMPARE(valueTextOfDouble(0.1 + 0.2), u"0.30000000000000004"_qs);
        // JSON text has no literal for NaN or infinity, so these spellings are checked on doubles
        // passed in directly and not through the table.
        QCOMPARE(valueTextOfDouble(std::nan("")), u"NaN"_qs);
        QCOMPARE(valueTextOfDouble(-INFINITY), u"-Infinity"_qs);
    }

    // Dates as a person reads them, in the offset the server sent; anything else as it came.
    void dateText_data() {
        // The JSON text keeps its own quotes inside raw literals; without them a date would not
        // parse as a JSON string.
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // The offset is not applied: 03:08 at +06:00 stays 03:08 on the 15th, where a change to
        // UTC would show 21:08 on the 14th.
        QTest::newRow("microseconds and offset") << R"("2026-12-15T03:08:14.517421+06:00")"
                                                 << "15.12.2026 03:08";
        QTest::newRow("UTC") << R"("2024-05-01T10:15:00Z")"
                             << "01.05.2024 10:15";
        // Seconds are cut off, not rounded; rounding 23:59:59.9 up would show midnight of the next
        // day.
        QTest::newRow("milliseconds, no zone") << R"("2024-05-01T23:59:59.9")"
                                               << "01.05.2024 23:59";
        QTest::newRow("space, no seconds") << R"("2024-05-01 07:05")"
                                           << "01.05.2024 07:05";
        QTest::newRow("already readable") << R"("15.12.2026 10:15")"
                                          << "15.12.2026 10:15";
        // Month 13 makes this no date although its shape matches, so the text comes back
        // untouched.
        QTest::newRow("impossible date") << R"("2024-13-45T10:15:00Z")"
                                         << "2024-13-45T10:15:00Z";
        QTest::newRow("null") << "null"
                              << "null";
        QTest::newRow("number") << "1714558500"
                                << "1714558500";
    }
    void dateText() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(orvel::dateText(Json::parse(json.toStdString())), expected);
    }

    void fixedDecimals_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // 0.125 is exact in binary and so a true tie, which goes away from zero to 0.13; rounding
        // to even would give 0.12. The negative row mirrors it.
        QTest::newRow("exact half up") << 0.125 << 2 << QStringLiteral("0.13");
        // The double nearest to 1.005 lies slightly below it, so there is no tie and the result is
        // 1.00.
        QTest::newRow("1.005 is below half") << 1.005 << 2 << QStringLiteral("1.00");
        QTest::newRow("negative half away") << -0.125 << 2 << QStringLiteral("-0.13");
        QTest::newRow("carry") << 9.999 << 2 << QStringLiteral("10.00");
        QTest::newRow("three decimals") << 2.5 << 3 << QStringLiteral("2.500");
        QTest::newRow("zero") << 0.0 << 2 << QStringLiteral("0.00");
        QTest::newRow("integer amount") << 120.0 << 2 << QStringLiteral("120.00");
        QTest::newRow("sum artefact") << 0.1 + 0.2 << 3 << QStringLiteral("0.300");
        // From 1e21 on the requested number of decimals is ignored and exponent form is used; 1e20
        // still gets its decimals.
        QTest::newRow("1e21 falls back") << 1e21 << 2 << QStringLiteral("1e+21");
        QTest::newRow("large below 1e21") << 1e20 << 1 << QStringLiteral("100000000000000000000.0");
    }
    void fixedDecimals() {
        QFETCH(double, x);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(orvel::fixedDecimals(x, n), expected);
    }

    // Up to three decimals are shown and trailing zeros are dropped, with commas between
    // thousands. For -1234.5678 the fourth decimal rounds .5678 to .568.
    void groupedAmount_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("expected");
        QTest::newRow("group and one decimal") << 1234.5 << QStringLiteral("1,234.5");
        QTest::newRow("integral drops point") << 100.0 << QStringLiteral("100");
        QTest::newRow("negative three decimals") << -1234.5678 << QStringLiteral("-1,234.568");
        QTest::newRow("millions") << 1234567.0 << QStringLiteral("1,234,567");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        // The sign must go once the value has rounded to zero, or the amount would read as -0.
        QTest::newRow("rounds to zero") << -0.0001 << QStringLiteral("0");
        QTest::newRow("exact three") << 0.125 << QStringLiteral("0.125");
        QTest::newRow("half away") << 0.0005 << QStringLiteral("0.001");
    }
    void groupedAmount() {
        QFETCH(double, x);
        QFETCH(QString, expected);
        QCOMPARE(orvel::groupedAmount(x), expected);
    }

    // Only a space between a number and a unit of up to three letters binds.
    void withUnitsBound_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bound");
        // The expected texts are joined with this visible name because a no-break space looks like
        // a plain one in the source.
        const QString nb(QChar::Nbsp);
        // The space between 2,5% and 0,9 stays ordinary; the one between 0,9 and the unit is
        // replaced.
        QTest::newRow("litres at the end")
            << QStringLiteral("Молоко 2,5% 0,9 л") << "Молоко 2,5% 0,9" + nb + "л";
        QTest::newRow("abbreviated") << QStringLiteral("Яйца С1 10 шт.") << "Яйца С1 10" + nb + "шт.";
        QTest::newRow("mid-name") << QStringLiteral("Сок 1 л, яблочный") << "Сок 1" + nb + "л, яблочный";
        QTest::newRow("in brackets") << QStringLiteral("Чай (100 г)") << "Чай (100" + nb + "г)";
        QTest::newRow("a longer word") << QStringLiteral("Носки 2 пары") << QStringLiteral("Носки 2 пары");
        // The word begins with the letter that is a unit in the brackets row, so the whole word
        // has to be measured, not just its start.
        QTest::newRow("a word starting so")
            << QStringLiteral("Сыр 45 гауда") << QStringLiteral("Сыр 45 гауда");
        QTest::newRow("no number") << QStringLiteral("Хлеб и соль") << QStringLiteral("Хлеб и соль");
    }
    void withUnitsBound() {
        QFETCH(QString, text);
        QFETCH(QString, bound);
        QCOMPARE(orvel::withUnitsBound(text), bound);
    }

    // Blanks around the number are accepted, but a blank or comma inside refuses the whole text,
    // so 1,5 is not read as 1. Where isNumber is false the value column is a filler that is not
    // compared.
    void lenientDecimal_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        QTest::newRow("blanks") << QStringLiteral(" 1.5 ") << true << 1.5;
        QTest::newRow("leading point") << QStringLiteral(".5") << true << 0.5;
        QTest::newRow("trailing point") << QStringLiteral("5.") << true << 5.0;
        QTest::newRow("exponent") << QStringLiteral("1e3") << true << 1000.0;
        QTest::newRow("signed") << QStringLiteral("-2.25") << true << -2.25;
        QTest::newRow("plus") << QStringLiteral("+7") << true << 7.0;
        QTest::newRow("typed 1.50") << QStringLiteral("1.50") << true << 1.5;
        // INFINITY is a float, and the cast makes the cell match the column's double type.
        QTest::newRow("Infinity") << QStringLiteral("Infinity") << true << double(INFINITY);
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("blank only") << QStringLiteral("   ") << false << 0.0;
        QTest::newRow("decimal comma") << QStringLiteral("1,5") << false << 0.0;
        QTest::newRow("group separator") << QStringLiteral("1 000") << false << 0.0;
        QTest::newRow("letters") << QStringLiteral("abc") << false << 0.0;
        QTest::newRow("lone point") << QStringLiteral(".") << false << 0.0;
        QTest::newRow("hex") << QStringLiteral("0x10") << false << 0.0;
    }
    void lenientDecimal() {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        const auto r = readLenientDecimal(text);
        QCOMPARE(r.has_value(), isNumber);
        if (isNumber) {
            QCOMPARE(*r, value);
        }
    }
    // NaN is unequal even to itself, so the test asks for a result and then for isnan.
    void lenientDecimal_nan() {
        const auto r = readLenientDecimal(QStringLiteral("NaN"));
        QVERIFY(r && std::isnan(*r));
    }

    // The C++ type assigned decides the wire form: 1.0 keeps its point while the int 7 has none.
    // Even 1e16 is written in plain digits with .0, whereas 1e-7 uses an exponent.
    void wireJson() {
        Json o = Json::object();
        o["client_id"] = nullptr;
        o["quantity"] = 1.0;
        o["price"] = 120.0;
        o["weight"] = 0.25;
        o["big"] = 1e16;
        o["tiny"] = 1e-7;
        o["id"] = 7;
        o["name"] = "Молоко \"3,2%\"\n";
        o["items"] = Json::array({1, true});
        QCOMPARE(writeWireJson(o),
                 QByteArray("{\"client_id\":null,\"quantity\":1.0,\"price\":120.0,\"weight\":0.25,"
                            "\"big\":10000000000000000.0,\"tiny\":1e-7,\"id\":7,"
                            "\"name\":\"Молоко \\\"3,2%\\\"\\n\",\"items\":[1,true]}"));
    }
    // JSON cannot express infinity, so the writer throws and no body is produced; valueText, meant
    // for display, does have a text for it.
    void wireJson_nonFiniteIsRefused() {
        Json o = {{"quantity", double(INFINITY)}};
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, writeWireJson(o));
    }

    void charset_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<orvel::BodyCharset>("expected");
        // With no charset given, JSON means UTF-8, while other types and a missing header mean
        // Latin-1. Type and charset names match in any letter case.
        QTest::newRow("json without charset") << QByteArray("application/json") << BodyCharset::Utf8;
        QTest::newRow("json upper case") << QByteArray("Application/JSON") << BodyCharset::Utf8;
        QTest::newRow("text/plain") << QByteArray("text/plain") << BodyCharset::Latin1;
        QTest::newRow("none") << QByteArray() << BodyCharset::Latin1;
        QTest::newRow("charset latin1")
            << QByteArray("application/json; charset=latin1") << BodyCharset::Latin1;
        QTest::newRow("text utf-8") << QByteArray("text/html; charset=UTF-8") << BodyCharset::Utf8;
        QTest::newRow("quoted") << QByteArray("text/plain; charset=\"utf-8\"") << BodyCharset::Utf8;
        QTest::newRow("us-ascii") << QByteArray("application/json;charset=us-ascii") << BodyCharset::Ascii;
        // An unknown charset falls back to Latin-1, not to the UTF-8 that JSON gets when it names
        // none.
        QTest::newRow("unknown charset")
            << QByteArray("application/json; charset=koi8-r") << BodyCharset::Latin1;
    }
    void charset() {
        QFETCH(QByteArray, contentType);
        QFETCH(orvel::BodyCharset, expected);
        QCOMPARE(charsetFor(contentType), expected);
    }
    void charset_decoding() {
        const QByteArray cyr = QStringLiteral("Молоко").toUtf8();
        QCOMPARE(decodeBody(cyr, BodyCharset::Utf8).value(), u"Молоко"_qs);
        // Latin-1 gives each byte a character, so the 12 UTF-8 bytes of this word decode to 12
        // wrong characters without an error.
        QCOMPARE(decodeBody(cyr, BodyCharset::Latin1).value(), QString::fromLatin1(cyr));
        // Bytes that are invalid in the charset yield no value instead of replacement characters:
        // 0xff cannot occur in UTF-8, and 0xe9 is above the ASCII range.
        QVERIFY(!decodeBody(QByteArray("\xff\xfe"), BodyCharset::Utf8));
        QVERIFY(!decodeBody(QByteArray("caf\xe9"), BodyCharset::Ascii));
    }

    // Codes match in exact case, and whatever is not a known string, a null or a number included,
    // gets Grey instead of an error.
    void statusColour_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<orvel::StatusColour>("expected");
        QTest::newRow("PAID") << QByteArray("\"PAID\"") << StatusColour::Green;
        QTest::newRow("COMPLETED") << QByteArray("\"COMPLETED\"") << StatusColour::Green;
        QTest::newRow("PENDING") << QByteArray("\"PENDING\"") << StatusColour::Orange;
        QTest::newRow("PARTIAL") << QByteArray("\"PARTIAL\"") << StatusColour::Orange;
        QTest::newRow("CANCELED") << QByteArray("\"CANCELED\"") << StatusColour::Red;
        QTest::newRow("DEBT") << QByteArray("\"DEBT\"") << StatusColour::AccentRed;
        QTest::newRow("lower case") << QByteArray("\"paid\"") << StatusColour::Grey;
        QTest::newRow("null") << QByteArray("null") << StatusColour::Grey;
        QTest::newRow("number") << QByteArray("1") << StatusColour::Grey;
    }
    void statusColour() {
        QFETCH(QByteArray, json);
        QFETCH(orvel::StatusColour, expected);
        QCOMPARE(orvel::statusColour(Json::parse(json.toStdString())), expected);
    }

    void centring_data() {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<bool>("workAreas");
        QTest::addColumn<QPointF>("expected");
        // Primary 1920x1080 at 0,0 with a 40 px taskbar; secondary 1280x1024 to its right.
        QTest::newRow("pointer on primary") << QPointF(100, 100) << true << QPointF(320, 160);
        // Horizontally 1920 + (1280 - 1280) / 2 = 1920, vertically (1024 - 720) / 2 = 152.
        QTest::newRow("pointer on secondary") << QPointF(2000, 500) << true << QPointF(1920, 152);
        // A pointer on neither display falls back to the primary one, giving the same place as the
        // first row.
        QTest::newRow("pointer outside all") << QPointF(-500, -500) << true << QPointF(320, 160);
        // Without work areas the full screen height counts: (1080 - 720) / 2 = 180, against (1040
        // - 720) / 2 = 160 with the taskbar left out.
        QTest::newRow("no work areas reported") << QPointF(100, 100) << false << QPointF(320, 180);
    }
    void centring() {
        QFETCH(QPointF, pointer);
        QFETCH(bool, workAreas);
        QFETCH(QPointF, expected);
        DisplayInfo primary{QSizeF(1920, 1080), std::nullopt, std::nullopt};
        DisplayInfo secondary{QSizeF(1280, 1024), QPointF(1920, 0), std::nullopt};
        if (workAreas) {
            primary.visiblePosition = QPointF(0, 0);
            primary.visibleSize = QSizeF(1920, 1040);
            secondary.visibleSize = QSizeF(1280, 1024);
        } else {
            // The secondary display starts with a position, so it is cleared here to leave both
            // displays without one.
            secondary.visiblePosition.reset();
        }
        const QRectF area = centringArea(primary, {primary, secondary}, pointer);
        QCOMPARE(orvel::fitInArea(QSizeF(1280, 720), QSizeF(1024, 600), QMarginsF(), area).topLeft, expected);
    }
    void codeFromCyrillicLayout_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::newRow("digits only: the same on every layout")
            << QStringLiteral("4701000000019") << QStringLiteral("4701000000019");
        // Each letter becomes the Latin one on the same key; the digits and the hyphen stay as
        // they are.
        QTest::newRow("shop label under Russian") << QStringLiteral("ЫЛГ-0001") << QStringLiteral("SKU-0001");
        QTest::newRow("lower case and the letter keys' punctuation")
            << QStringLiteral("ыл0хъжэбюё") << QStringLiteral("sk0[];',.`");
        // The letter shows that the layout is Cyrillic, so the point and comma after it turn into
        // the slash key's characters.
        QTest::newRow("shifted keys that differ")
            << QStringLiteral("Ф\"№;:?/.,") << QStringLiteral("A@#$^&|/?");
        QTest::newRow("under Kyrgyz: its letters on minus, equals, backslash")
            << QStringLiteral("ЫЛГө0001ңү") << QStringLiteral("SKU-0001=\\");
        QTest::newRow("under Kyrgyz, shifted") << QStringLiteral("ӨҢҮ1ф") << QStringLiteral("_+|1a");
        // The same point and comma stay here because no Cyrillic letter comes with them;
        // converting them would spoil a code typed correctly.
        QTest::newRow("punctuation alone does not tell the layout")
            << QStringLiteral("12.5,3") << QStringLiteral("12.5,3");
        QTest::newRow("already Latin") << QStringLiteral("SKU-0001") << QStringLiteral("SKU-0001");
        // Conversion goes character by character: the first letter is mapped, and the unknown one
        // neither stops it nor undoes it.
        QTest::newRow("a letter of no layout in the table stays")
            << QStringLiteral("Ыї1") << QStringLiteral("Sї1");
    }
    void codeFromCyrillicLayout() {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QCOMPARE(orvel::codeFromCyrillicLayout(typed), code);
    }

    // Frames as Windows 10 draws them at 100 %: 8 px borders (mostly invisible), a 31 px title.
    void fitInArea_data() {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QMarginsF>("frame");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("topLeft");
        // Left, top, right, bottom: the frame adds 16 to the width and 39 to the height. The
        // expected size excludes the frame, while topLeft is the corner of the frame.
        const QMarginsF win10(8, 31, 8, 8);
        QTest::newRow("1920x1080 with a taskbar: as centred")
            << QRectF(0, 0, 1920, 1040) << win10 << QSizeF(1280, 720) << QPointF(320, 160);
        QTest::newRow("exactly the wanted size, no frame known")
            << QRectF(0, 0, 1280, 720) << QMarginsF() << QSizeF(1280, 720) << QPointF(0, 0);
        // 728 - 39 leaves 689 for the content. The width of 1280 fits with its borders, so x is
        // (1366 - 1280) / 2 = 43.
        QTest::newRow("1366x768: lower, the width kept")
            << QRectF(0, 0, 1366, 728) << win10 << QSizeF(1280, 689) << QPointF(43, 0);
        // Centring the content alone gives y = 20, and 20 + 759 passes the bottom at 760. Centring
        // with the frame gives (760 - 759) / 2 = 0.5.
        QTest::newRow("centred, the frame would hang out below")
            << QRectF(0, 0, 1366, 760) << win10 << QSizeF(1280, 720) << QPointF(43, 0.5);
        // 1024 - 16 = 1008 is under the least width, so 1024 is kept and the 1040 px frame is
        // centred at (1024 - 1040) / 2 = -8.
        QTest::newRow("1024x768: the least width, borders off the sides")
            << QRectF(0, 0, 1024, 728) << win10 << QSizeF(1024, 689) << QPointF(-8, 0);
        QTest::newRow("1920x1080 at 150 %")
            << QRectF(0, 0, 1280, 672) << win10 << QSizeF(1264, 633) << QPointF(0, 0);
        // 582 - 39 = 543 is raised to the least height of 600. Centring would put the top at
        // -28.5, so y is held at 0 and the excess hangs out below.
        QTest::newRow("1366x768 at 125 %: below the least height, title bar kept on screen")
            << QRectF(0, 0, 1093, 582) << win10 << QSizeF(1077, 600) << QPointF(0, 0);
        // Positions are relative to the area's own origin: 1920 - 8 = 1912, and the top stays at
        // 40, under the taskbar.
        QTest::newRow("a second display with its taskbar on top")
            << QRectF(1920, 40, 1024, 728) << win10 << QSizeF(1024, 689) << QPointF(1912, 40);
    }
    void fitInArea() {
        QFETCH(QRectF, area);
        QFETCH(QMarginsF, frame);
        QFETCH(QSizeF, size);
        QFETCH(QPointF, topLeft);
        // The wanted size is 1280x720 and the least is 1024x600 for all rows.
        const Placement p = orvel::fitInArea(QSizeF(1280, 720), QSizeF(1024, 600), frame, area);
        QCOMPARE(p.size, size);
        QCOMPARE(p.topLeft, topLeft);
    }
    // (1365 - 1280) / 2 = 42.5 and (767 - 720) / 2 = 23.5; integer points on the way would lose
    // the halves.
    void centring_oddSizesAreNotRounded() {
        const DisplayInfo d{QSizeF(1365, 767), std::nullopt, std::nullopt};
        const QRectF area = centringArea(d, {d}, QPointF(1, 1));
        QCOMPARE(orvel::fitInArea(QSizeF(1280, 720), QSizeF(1024, 600), QMarginsF(), area).topLeft,
                 QPointF(42.5, 23.5));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTextRules)
#include "tst_text_rules.moc"
