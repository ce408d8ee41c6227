// Session files: names from titles, the exact file layout, reading back,
// and the save command's checks and messages.
#include "sessions/sessionfile.h"
#include "sessions/sessionwindow.h"
#include "sessions/sitefields.h"
#include "ui/messages.h"
#include "writefault.h"

#include <optional>
#include <set>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests the session files: how a site title becomes a file name, the exact bytes written, how
// saved text is parsed back into optional fields, that the field table covers each site field
// once, and what the save command checks, shows and leaves on disk. Each test builds a SiteData,
// usually from these sample values, calls SessionFileName, SessionFileBytes, ParseSessionText or
// SaveSession, and compares the result with fixed expectations. A ScriptedMessages made before a
// save records every message box shown. Save tests each use a fresh temporary directory, so files
// from one row cannot affect the next.
SiteData SampleFields()
{
    SiteData f;
    f.submitter = QStringLiteral("Ann Smith");
    f.email = QStringLiteral("ann@example.org");
    f.siteTitle = QStringLiteral("My Site!");
    f.siteUrl = QStringLiteral("http://example.org/");
    f.category = QStringLiteral("Business");
    f.state = QStringLiteral("Kent");
    f.country = QStringLiteral("United Kingdom");
    f.description = QStringLiteral("Widgets for everyone");
    f.keywords = {QStringLiteral("k0"), QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")};
    return f;
}

// A file that cannot be opened reads as an empty array, so a missing file never matches expected
// nonempty content.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

class SessionFileTest : public QObject {
    Q_OBJECT
private slots:
    void fileName_data();
    void fileName();
    void fileBytes();
    void parse_data();
    void parse();
    void roundTripKeepsEveryField();
    void fieldTableHoldsEachFieldOnce();
    void indexNowKeyKeptOnlyWhenGiven();
    void saveChecks_data();
    void saveChecks();
    void saveFailsCleanly_data();
    void saveFailsCleanly();
};

void SessionFileTest::fileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file");
    // Each character that is not a letter or digit becomes a space and the rest is lowercased, so
    // "My Site!" gives "my site " and then ".sav".
    QTest::newRow("words and mark") << "My Site!" << "my site .sav";
    QTest::newRow("digits kept") << "Shop 24/7" << "shop 24 7.sav";
    // A title made only of marks still gives three spaces, not the fallback; only an empty title
    // gives "temp.sav".
    QTest::newRow("punctuation only") << "!?." << "   .sav";
    QTest::newRow("empty") << "" << "temp.sav";
    // The accented letter is not kept but turned into a space like punctuation.
    QTest::newRow("accented letter") << QStringLiteral("Caf\u00E9") << "caf .sav";
    // The emoji takes two UTF-16 units but yields one space, so "a", emoji, "b" gives "a b".
    QTest::newRow("character outside the basic plane") << QStringLiteral("a\U0001F600b") << "a b.sav";
}

void SessionFileTest::fileName()
{
    QFETCH(QString, title);
    QFETCH(QString, file);
    QCOMPARE(SessionFileName(title), file);
}

void SessionFileTest::fileBytes()
{
    SiteData f = SampleFields();
    f.description = QStringLiteral("Line one\nLine two");
    // Expected layout: a header line, then each tag on its own line followed by its value, all
    // with CRLF endings. The site title goes under [DESCRIP] and the description under [DESC].
    // Keywords 1 to 3 come before keyword 0, and the newline inside the description is written as
    // CRLF.
    const QByteArray expected = "[KORVANE PRO POSTRIDER DATA FILE]\r\n"
                                "[SUBMITTER]\r\nAnn Smith\r\n"
                                "[MAILTO]\r\nann@example.org\r\n"
                                "[DESCRIP]\r\nMy Site!\r\n"
                                "[URL]\r\nhttp://example.org/\r\n"
                                "[CAT]\r\nBusiness\r\n"
                                "[STATE]\r\nKent\r\n"
                                "[COUNTRY]\r\nUnited Kingdom\r\n"
                                "[KEY1]\r\nk1\r\n"
                                "[KEY2]\r\nk2\r\n"
                                "[KEY3]\r\nk3\r\n"
                                "[KEY0]\r\nk0\r\n"
                                "[DESC]\r\nLine one\r\nLine two\r\n"
                                "[EOF]\r\n";
    QCOMPARE(SessionFileBytes(f), expected);
}

void SessionFileTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("submitter");   // "<none>": not given by the file
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("key0");

    const QString none = QStringLiteral("<none>");
    // Each description line is followed by one space when joined: "one", "two", "three" gives "one
    // two three ".
    QTest::newRow("three description lines become one")
        << "H\r\n[SUBMITTER]\r\nAnn\r\n[DESC]\r\none\r\ntwo\r\nthree\r\n[EOF]\r\n"
        << "Ann" << "one two three " << none;
    // Any line starting with "[" ends the description, even one that is no known tag; "later" is
    // then not kept as part of the description.
    QTest::newRow("a line starting with [ ends the description")
        << "H\r\n[DESC]\r\nfirst\r\n[not a tag\r\nlater\r\n[KEY0]\r\nk\r\n[EOF]\r\n"
        << none << "first " << "k";
    // The first line is not checked. The empty description line still adds its space: "" + " " +
    // "x" + " " gives " x ".
    QTest::newRow("header not checked, empty description line kept")
        << "anything\r\n[DESC]\r\n\r\nx\r\n[EOF]\r\n" << none << " x " << none;
    // A tag with no value line after it leaves its field unset.
    QTest::newRow("file ends after a tag") << "H\r\n[SUBMITTER]" << none << none << none;
    QTest::newRow("reading stops at [EOF]") << "H\r\n[EOF]\r\n[KEY0]\r\nlate\r\n" << none << none << none;
    // The line after [SUBMITTER] becomes the submitter and is then read again as the [KEY0] tag,
    // so "kw" still lands in keyword 0.
    QTest::newRow("value that is itself a tag is taken as a tag next")
        << "H\r\n[SUBMITTER]\r\n[KEY0]\r\nkw\r\n[EOF]\r\n" << "[KEY0]" << none << "kw";
    QTest::newRow("LF-only file") << "H\n[KEY0]\nkw\n[DESC]\nd\n[EOF]\n" << none << "d " << "kw";
}

void SessionFileTest::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, submitter);
    QFETCH(QString, description);
    QFETCH(QString, key0);
    const LoadedSession s = ParseSessionText(text);
    const auto shown = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("<none>"); };
    QCOMPARE(shown(s.submitter), submitter);
    QCOMPARE(shown(s.description), description);
    QCOMPARE(shown(s.keywords[0]), key0);
}

void SessionFileTest::roundTripKeepsEveryField()
{
    const SiteData f = SampleFields();
    const LoadedSession s = ParseSessionText(QString::fromUtf8(SessionFileBytes(f)));
    QCOMPARE(s.submitter.value_or(QString()), f.submitter);
    QCOMPARE(s.email.value_or(QString()), f.email);
    QCOMPARE(s.siteTitle.value_or(QString()), f.siteTitle);
    QCOMPARE(s.siteUrl.value_or(QString()), f.siteUrl);
    QCOMPARE(s.category.value_or(QString()), f.category);
    QCOMPARE(s.state.value_or(QString()), f.state);
    QCOMPARE(s.country.value_or(QString()), f.country);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(s.keywords[i].value_or(QString()), f.keywords[i]);
    // The description reads back with the trailing space that parsing adds after its only line.
    QCOMPARE(s.description.value_or(QString()), f.description + QLatin1Char(' '));
}

// A field left out of the table, or two rows on one field, would drop or
// double a field in the file, the options and the window alike.
void SessionFileTest::fieldTableHoldsEachFieldOnce()
{
    SiteData site;
    LoadedSession loaded;
    // The checks compare addresses of members, not values. LoadedSession members are kept in a
    // separate set of untyped pointers because they have a different type from SiteData's QString
    // members.
    std::set<const QString *> siteFields, tableFields;
    std::set<const void *> loadedFields;
    std::set<QString> tags, options;
    for (const QString *f : site.fields())
        siteFields.insert(f);
    // The IndexNow key is kept with the site, though not one of the window's fields.
    siteFields.insert(&site.indexNowKey);
    int withOption = 0;
    for (const SiteField &field : kSiteFields) {
        tableFields.insert(&field.in(site));
        loadedFields.insert(&field.in(loaded));
        tags.insert(QString::fromLatin1(field.sessionTag));
        if (field.option) {
            options.insert(QString::fromLatin1(field.option));
            ++withOption;
        }
    }
    // Equal sizes and equal sets mean the table has one row per site field, with none left out and
    // none repeated. The tag and option sets show that no two rows share a session tag or an
    // option name.
    QCOMPARE(std::size(kSiteFields), siteFields.size());
    QVERIFY(tableFields == siteFields);
    QCOMPARE(loadedFields.size(), siteFields.size());
    QCOMPARE(tags.size(), siteFields.size());
    QCOMPARE(int(options.size()), withOption);
}

// A site with a key keeps it; one without writes the file as before, and
// a file from before keys existed reads back with none.
void SessionFileTest::indexNowKeyKeptOnlyWhenGiven()
{
    SiteData site;
    site.siteUrl = QStringLiteral("http://garden.example/");
    // A site with no key writes no IndexNow tag, so its file has the same layout as one written
    // without key support.
    QVERIFY(!SessionFileBytes(site).contains("[INDEXNOW KEY]"));
    QVERIFY(!ParseSessionText(QString::fromUtf8(SessionFileBytes(site))).indexNowKey.has_value());
    site.indexNowKey = QStringLiteral("garden-key-0123456789");
    const LoadedSession back = ParseSessionText(QString::fromUtf8(SessionFileBytes(site)));
    QCOMPARE(back.indexNowKey.value_or(QString()), site.indexNowKey);
    QCOMPARE(back.siteUrl.value_or(QString()), site.siteUrl);
}

void SessionFileTest::saveChecks_data()
{
    QTest::addColumn<QString>("existing"); // a file already in the data directory
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("blankKey");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("msgTitle");
    QTest::addColumn<QString>("written"); // the file that must exist afterwards ("" none new)

    // Style and title are checked as given; the saved message shows with style 0 and an empty
    // title.
    QTest::newRow("saved") << "" << "My Site!" << false << SessionSavedText() << 0 << "" << "my site .sav";
    // Clearing keyword 2 makes the save refused and no file is written.
    QTest::newRow("empty field refused") << "" << "My Site!" << true << SessionIncompleteText() << 48 << "" << "";
    // "MY-SITE?" maps to "my site .sav", the name already taken, so the save is refused and the
    // old file keeps "old".
    QTest::newRow("same name from other case and marks") << "my site .sav" << "MY-SITE?" << false
                                                         << SessionDuplicateText() << 48 << "Warning!" << "";
    // An existing name differing only in case, including the ".SAV" ending, still counts as taken.
    QTest::newRow("capital .SAV counts as taken") << "My Site .SAV" << "my site!" << false << SessionDuplicateText()
                                                  << 48 << "Warning!" << "";
    QTest::newRow("punctuation-only title") << "" << "***" << false << SessionSavedText() << 0 << "" << "   .sav";
}

void SessionFileTest::saveChecks()
{
    QFETCH(QString, existing);
    QFETCH(QString, title);
    QFETCH(bool, blankKey);
    QFETCH(QString, message);
    QFETCH(int, style);
    QFETCH(QString, msgTitle);
    QFETCH(QString, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    if (!existing.isEmpty()) {
        QFile f(QDir(data).filePath(existing));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    SiteData f = SampleFields();
    f.siteTitle = title;
    if (blankKey)
        f.keywords[2].clear();

    ScriptedMessages msgs;
    // SaveSession returns true only in the rows where a file must be written, and every row shows
    // exactly one message.
    QCOMPARE(SaveSession(data, f), !written.isEmpty());
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, message);
    QCOMPARE(msgs.shown[0].style, style);
    QCOMPARE(msgs.shown[0].title, msgTitle);
    if (!written.isEmpty())
        QCOMPARE(ReadFile(QDir(data).filePath(written)), SessionFileBytes(f));
    if (!existing.isEmpty())
        QCOMPARE(ReadFile(QDir(data).filePath(existing)), QByteArray("old"));
}

void SessionFileTest::saveFailsCleanly_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("data directory missing") << "missing folder";
    QTest::newRow("file cannot be written") << "folder in the way";
    QTest::newRow("disk full") << "full";
}

void SessionFileTest::saveFailsCleanly()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString other = QDir(data).filePath(QStringLiteral("other site.sav"));
    // In the "missing folder" row the data directory is never created.
    if (fault != QLatin1String("missing folder")) {
        QVERIFY(QDir().mkpath(data));
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("another session\r\n");
    }
    if (fault == QLatin1String("folder in the way")) {
        // A folder standing where the file must go makes the write fail
        // (permissions do not stop the administrator account).
        QVERIFY(QDir().mkpath(QDir(data).filePath(QStringLiteral("my site .sav"))));
    }
    ScriptedMessages msgs;
    {
        // The write failure is created only in the "full" row. It lives only inside this block, so
        // it covers just the SaveSession call.
        std::optional<ScopedWriteFailure> full;
        if (fault == QLatin1String("full"))
            full.emplace();
        QVERIFY(!SaveSession(data, SampleFields()));
    }
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY(msgs.shown[0].text.startsWith(QStringLiteral("The information about this site could not be saved.")));
    QCOMPARE(msgs.shown[0].style, 48);
    // Nothing half-written stays behind, and other sessions are untouched.
    if (fault != QLatin1String("missing folder")) {
        // Hidden files are listed too, so a leftover temporary file would fail the check. The
        // folder from the "folder in the way" row is not a file and is not listed.
        QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList{"other site.sav"});
        QCOMPARE(ReadFile(other), QByteArray("another session\r\n"));
    } else {
        // A failed save must not create the missing data directory.
        QVERIFY(!QDir(data).exists());
    }
}

QTEST_MAIN(SessionFileTest)
#include "sessionfile_test.moc"
