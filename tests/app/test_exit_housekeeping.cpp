// Closing the main window: the daily updater start, the regional separators and the browser-emulation value.
// Each test has its own program folder and registry store; starting the updater goes through the shell hook.
#include "app/UnitPrincipal.h"
#include "app/UnitSplashForm.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

namespace {

// Closes a real main window over a temporary program folder and registry store, and checks what
// the exit leaves behind. The exit works in a fixed order: date file and updater, then regional
// values, then the browser value, and an error at one step keeps the window open and the later
// steps undone. A test must write its store and date file before the window is created and closed,
// because the short date format is taken at creation. Results are read back from the recorded
// messages, the programs the hook was asked to start, and the files themselves.
const QByteArray kStoreHead = "Windows Registry Editor Version 5.00\n\n";
// Serves both to write the key and to find it again with storeSection, so it must end in the line
// break that closes the key line.
const QByteArray kInternational = "[HKEY_CURRENT_USER\\Control Panel\\International]\n";

// A file that cannot be opened reads as empty, so a comparison with empty content does not by
// itself prove that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders and replaces the whole file. A failed QVERIFY here marks the test as
// failed but returns only from this helper, so the calling test goes on running.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The exact content the exit must leave in the date file: day first, leading zeros, one line
// ending in CR LF. For 6 May 2024 that is "06/05/2024" and the line break.
QByteArray todayLine()
{
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toLatin1() + "\r\n";
}

// The lines of one key of the registry store, in their order.
QByteArray storeSection(const QByteArray& header)
{
    // The header may be just the tail of a key line, as with the browser-emulation key, since it
    // is searched as plain text. A key that is absent and a key without values both give an empty
    // result.
    const QByteArray store = readFile(qv::Registry::storePath());
    const qsizetype at = store.indexOf(header);
    if (at < 0)
        return {};
    const qsizetype from = at + header.size();
    // The section runs up to the line break before the next "[", or to the end of the store when
    // no key follows (length -1). Trimming then drops the blank line between keys, so expected
    // values are written without a final line break.
    const qsizetype next = store.indexOf("\n[", from);
    return store.mid(from, next < 0 ? -1 : next + 1 - from).trimmed();
}

// Checks both the live top-level widgets and the global pointer, because either could outlast the
// other: a splash window nobody points to, or a pointer still set.
bool splashLeft()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<Tsplashform*>(w))
            return true;
    }
    return splashform != nullptr;
}

} // namespace

class TestExitHousekeeping : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<TPrincipalForm> m_form;
    std::unique_ptr<qvtest::MessageRecorder> m_messages;
    // Targets handed to the shell hook under the verb "startProgram", in order. The hook's lambda
    // writes here through this object, so init empties it and cleanup removes the hook.
    QStringList m_started;

    QString dateFilePath() const { return m_program->path() + QStringLiteral("/dateupdate.inf"); }

    // The main window as the application has it, taking the regional settings of the store as they are now.
    TPrincipalForm* showForm(const QString& programFile = QStringLiteral("Quelvora"))
    {
        // The new window is built before the assignment destroys the previous one, so both exist
        // for a moment. Folder and file name are set after construction, which is early enough
        // because they matter at closing.
        m_form = std::make_unique<TPrincipalForm>();
        m_form->exitHousekeeping().setProgramFolder(m_program->path());
        m_form->exitHousekeeping().setProgramFileName(programFile);
        m_form->show();
        // The window stays owned by m_form: the pointer is good until the next showForm call or
        // cleanup.
        return m_form.get();
    }

    // Replaces the whole store, so other keys written earlier in the test are gone. The lines must
    // each end in a line break and follow the key line directly.
    void writeInternational(const QByteArray& lines)
    {
        writeFile(qv::Registry::storePath(), kStoreHead + kInternational + lines);
    }

private slots:
    // Nearly every test closes the last visible window, which would otherwise ask the application
    // to quit in the middle of the run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        m_program = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<QTemporaryDir>();
        // Set before any window exists, so that the test starts with a registry store of its own,
        // without a file in it yet.
        qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
        m_started.clear();
        qv::shell::setShellHook([this](const QString& verb, const QString& target) {
            if (verb == QLatin1String("startProgram"))
                m_started << target;
            return false; // as when "Actualizador.exe" is missing: the date moves forward all the same
        });
        m_messages = std::make_unique<qvtest::MessageRecorder>();
    }

    void cleanup()
    {
        // The window goes first, while the hook and the recorder are still in place to catch
        // whatever it does on its way out. The splash check comes last, when nothing should be
        // holding one any more.
        m_form.reset();
        m_messages.reset();
        qv::shell::setShellHook({});
        QVERIFY(!splashLeft());
    }

    // The updater starts when there is no date file or when its first line is a day before today.
    // Today and later days start nothing.
    void dateFile_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("starts");
        const QByteArray yesterday = QDate::currentDate().addDays(-1).toString("dd/MM/yyyy").toLatin1() + "\r\n";
        QTest::newRow("no date file") << false << QByteArray() << true;
        QTest::newRow("yesterday") << true << yesterday << true;
        QTest::newRow("today") << true << todayLine() << false;
        QTest::newRow("later than today") << true << QByteArray("31/12/2999\r\n") << false;
        // Only the first line counts, and single-digit day and month are accepted. The second line
        // also shows that the file is replaced, not just its first line.
        QTest::newRow("earlier, more lines, no leading zeros") << true << QByteArray("6/5/2024\r\nresto\r\n") << true;
        QTest::newRow("first line without line break") << true << QByteArray("01/01/2000") << true;
    }
    void dateFile()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(bool, starts);
        writeInternational("\"sDate\"=\"/\"\n\"sDecimal\"=\",\"\n\"sThousand\"=\".\"\n"); // no restart message
        if (present)
            writeFile(dateFilePath(), content);

        TPrincipalForm* form = showForm();
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QVERIFY(m_messages->records.isEmpty());
        // The hook reports failure for every start, so this branch also proves that the date is
        // moved forward without waiting for a successful start.
        if (starts) {
            QCOMPARE(m_started, QStringList{m_program->path() + QStringLiteral("/Actualizador.exe")});
            QCOMPARE(readFile(dateFilePath()), todayLine()); // replaced whole
        } else {
            QVERIFY(m_started.isEmpty());
            QCOMPARE(readFile(dateFilePath()), content); // untouched
        }
    }

    void twoClosingsOnOneDayStartTheUpdaterOnce()
    {
        // There is no date file at first: the first closing starts the updater and writes today's
        // date, and the second finds that date and starts nothing. The same window object is shown
        // again, so the answer has to come from the file or the window's own state.
        TPrincipalForm* form = showForm();
        QVERIFY(form->close());
        form->show();
        QVERIFY(form->close());
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(readFile(dateFilePath()), todayLine());
    }

    // The values are checked in the order sDate, sDecimal, sThousand, and the first wrong one
    // settles that all six are rewritten. The short date is not among those checked: a month-first
    // one alone is left as it is.
    void regionalSettings_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("already right, month-first short date")
            << QByteArray("\"sDate\"=\"/\"\n\"sDecimal\"=\",\"\n\"sThousand\"=\".\"\n\"sShortDate\"=\"MM/dd/yyyy\"\n")
            << false;
        QTest::newRow("sDate missing") << QByteArray() << true;
        QTest::newRow("sDate empty") << QByteArray("\"sDate\"=\"\"\n\"sDecimal\"=\",\"\n\"sThousand\"=\".\"\n") << true;
        // A value that is not text would be an error if it were read: these prove it is not looked at.
        QTest::newRow("decimal point, sThousand never read")
            << QByteArray("\"sDate\"=\"/\"\n\"sDecimal\"=\".\"\n\"sThousand\"=dword:0000002e\n") << true;
        QTest::newRow("date dash, sDecimal never read")
            << QByteArray("\"sDate\"=\"-\"\n\"sDecimal\"=dword:0000002c\n") << true;
        QTest::newRow("thousands space") << QByteArray("\"sDate\"=\"/\"\n\"sDecimal\"=\",\"\n\"sThousand\"=\" \"\n")
                                         << true;
    }
    void regionalSettings()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, rewritten);
        // With nothing to write, the store file does not even exist, so this case covers a missing
        // key as well as missing values.
        if (!before.isEmpty())
            writeInternational(before);

        TPrincipalForm* form = showForm();
        QVERIFY(form->close());
        QVERIFY(!form->isVisible()); // the application ends in both cases

        if (!rewritten) {
            QVERIFY(m_messages->records.isEmpty());
            // Untouched means the month-first short date survives too.
            QCOMPARE(storeSection(kInternational), before.trimmed());
        } else {
            QCOMPARE(m_messages->records.size(), 1);
            QCOMPARE(m_messages->records.at(0).kind, qv::MessageKind::Confirmation);
            QCOMPARE(m_messages->records.at(0).caption, QStringLiteral("BIEN"));
            QCOMPARE(m_messages->records.at(0).text,
                     QStringLiteral("SE ACTUALIZARON PARAMETROS DE SISTEMA, LA APLICACION DEBERA SER REINICIADA EN "
                                    "ESTE MOMENTO"));
            qv::Registry reg;
            QVERIFY(reg.openKey(QStringLiteral("\\Control Panel\\International"), false));
            QCOMPARE(reg.readString(QStringLiteral("sDecimal")), QStringLiteral(","));
            QCOMPARE(reg.readString(QStringLiteral("sThousand")), QStringLiteral("."));
            QCOMPARE(reg.readString(QStringLiteral("sDate")), QStringLiteral("/"));
            QCOMPARE(reg.readString(QStringLiteral("sTimeFormat")), QStringLiteral("HH:mm:ss"));
            QCOMPARE(reg.readString(QStringLiteral("sShortDate")), QStringLiteral("dd/MM/yyyy"));
            QCOMPARE(reg.readString(QStringLiteral("sShortTime")), QStringLiteral("HH:mm"));
        }
        if (before.isEmpty()) {
            // A new key shows the order of the writes.
            QCOMPARE(
                storeSection(kInternational),
                QByteArray("\"sDecimal\"=\",\"\n\"sThousand\"=\".\"\n\"sDate\"=\"/\"\n\"sTimeFormat\"=\"HH:mm:ss\"\n"
                           "\"sShortDate\"=\"dd/MM/yyyy\"\n\"sShortTime\"=\"HH:mm\""));
        }
        // Written whether or not the regional values were changed, under the file name given by
        // showForm. The header is the end of the key line, so the test does not depend on the path
        // before it.
        QCOMPARE(storeSection("\\FEATURE_BROWSER_EMULATION]\n"), QByteArray("\"Quelvora\"=dword:00011000"));
    }

    void browserEmulationAtEveryExitUnderTheProgramName()
    {
        writeInternational("\"sDate\"=\"/\"\n\"sDecimal\"=\",\"\n\"sThousand\"=\".\"\n");
        // Each closing adds a value named exactly after its program file, extension included. The
        // second must leave the first in place, which is why both are expected, in the order they
        // were written.
        showForm(QStringLiteral("Quelvora"))->close();
        showForm(QStringLiteral("Quelvora.exe"))->close();
        QVERIFY(m_messages->records.isEmpty());
        QCOMPARE(storeSection("\\FEATURE_BROWSER_EMULATION]\n"),
                 QByteArray("\"Quelvora\"=dword:00011000\n\"Quelvora.exe\"=dword:00011000"));
    }

    // The second column is what the message must quote: the first line without its line break,
    // decoded. An empty file and an empty first line therefore both quote nothing, and a valid
    // date on the second line does not help.
    void dateThatIsNotADateKeepsTheWindowOpen_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("empty first line") << QByteArray("\r\n06/05/2024\r\n") << QString();
        QTest::newRow("words") << QByteArray("mañana\r\n") << QStringLiteral("mañana");
        QTest::newRow("year first") << QByteArray("2024-05-06\r\n") << QStringLiteral("2024-05-06");
        // The shape is right but February has no day 31, so the check must be on the calendar and
        // not only on the pattern.
        QTest::newRow("no such day") << QByteArray("31/02/2024\r\n") << QStringLiteral("31/02/2024");
    }
    void dateThatIsNotADateKeepsTheWindowOpen()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        writeFile(dateFilePath(), content);
        TPrincipalForm* form = showForm();
        // Two attempts show that a refused closing changes nothing: the second fails with the same
        // message, hence two records, and no splash window stays behind after either.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(!form->close());
            QVERIFY(form->isVisible());
            QVERIFY(!splashLeft());
        }
        const qv::MessageRecord expected{qv::MessageKind::ErrorReport, QStringLiteral("Quelvora"),
                                         QStringLiteral("'%1' is not a valid date.").arg(text)};
        QCOMPARE(m_messages->records.size(), 2);
        for (const auto& r : m_messages->records) {
            QCOMPARE(r.kind, expected.kind);
            QCOMPARE(r.caption, expected.caption);
            QCOMPARE(r.text, expected.text);
        }
        QVERIFY(m_started.isEmpty());
        QCOMPARE(readFile(dateFilePath()), content);
        // The regional check and the browser value come later and are not reached.
        QVERIFY(!QFile::exists(qv::Registry::storePath()));
    }

    void dateFileThatCannotBeCreated()
    {
        QVERIFY(QDir().mkpath(dateFilePath())); // a folder in its place: it can be neither opened nor created
        TPrincipalForm* form = showForm();
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(m_messages->records.size(), 1);
        QCOMPARE(m_messages->records.at(0).kind, qv::MessageKind::ErrorReport);
        QVERIFY2(m_messages->records.at(0).text.contains(QStringLiteral("dateupdate.inf")),
                 qPrintable(m_messages->records.at(0).text));
        // The failure over the date file comes before the updater would be started, so nothing is
        // started on an exit that did not happen.
        QVERIFY(m_started.isEmpty());
    }

    // An installed copy: the program's folder cannot be written, the date goes to the user's state folder.
    void programFolderNotWritable_data()
    {
        QTest::addColumn<bool>("readOnly"); // otherwise a folder that does not exist
        QTest::newRow("read-only folder") << true;
        QTest::newRow("missing folder") << false;
    }
    void programFolderNotWritable()
    {
        QFETCH(bool, readOnly);
        // One level below the temporary folder, so that it can be left out altogether for the
        // missing-folder case.
        QString program = m_program->path() + QStringLiteral("/bin");
        if (readOnly) {
            // Permission bits do not stop root, so the folder would be writable and the case would
            // prove nothing.
            if (::geteuid() == 0)
                QSKIP("root writes into read-only folders");
            QVERIFY(QDir().mkpath(program));
            QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QString state = m_config->path() + QStringLiteral("/state");
        qputenv("XDG_STATE_HOME", state.toLocal8Bit());
        writeInternational("\"sDate\"=\"/\"\n\"sDecimal\"=\",\"\n\"sThousand\"=\".\"\n");

        // Two exits on the same day, each with a new window, so the second can know of the first
        // only through the file in the state folder. showForm is not used because it would set the
        // writable temporary folder.
        for (int day = 0; day < 2; ++day) {
            m_form = std::make_unique<TPrincipalForm>();
            m_form->exitHousekeeping().setProgramFolder(program);
            m_form->show();
            QVERIFY(m_form->close());
        }
        // Removed before the checks below, since a failing one returns at once and would leave the
        // variable set for the tests that follow.
        qunsetenv("XDG_STATE_HOME");
        QVERIFY(m_messages->records.isEmpty());
        QCOMPARE(m_started, QStringList{program + QStringLiteral("/Actualizador.exe")}); // once, beside the program
        QCOMPARE(readFile(state + QStringLiteral("/Quelvora/dateupdate.inf")), todayLine());
        // The date must not be in the program folder in either case, and the missing folder must
        // not have been created to hold it.
        QVERIFY(!QFile::exists(program + QStringLiteral("/dateupdate.inf")));
        if (readOnly)
            QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void registryValueOfAnotherTypeKeepsTheWindowOpen()
    {
        // sDate is the first value read, so its wrong type stops the regional check before
        // anything is compared or written.
        writeInternational("\"sDate\"=dword:0000002f\n");
        TPrincipalForm* form = showForm();
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(m_messages->records.size(), 1);
        QCOMPARE(m_messages->records.at(0).kind, qv::MessageKind::ErrorReport);
        QCOMPARE(m_messages->records.at(0).text, QStringLiteral("EL VALOR \"sDate\" DEL REGISTRO NO ES UN TEXTO."));
        // The date steps came first and stay done.
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(readFile(dateFilePath()), todayLine());
        // The odd value is still there and nothing was added beside it: the error comes before the
        // first write.
        QCOMPARE(storeSection(kInternational), QByteArray("\"sDate\"=dword:0000002f"));
    }

    void shortDateFormatIsTheOneTakenAtStart()
    {
        // Month first when the application starts; the exit rewrites the regional values (decimal point).
        writeInternational("\"sDate\"=\"/\"\n\"sDecimal\"=\".\"\n\"sShortDate\"=\"MM/dd/yyyy\"\n");
        // Readable only month first: as 31 December 2999 it lies in the future and starts no
        // updater, while day first it would need a month 31.
        writeFile(dateFilePath(), "12/31/2999\r\n");
        QVERIFY(showForm()->close());
        QVERIFY(m_started.isEmpty());
        // The one message is the restart notice: the decimal point made this exit rewrite the
        // regional values, and with them the short date, now day first. The window already open
        // keeps its month-first format.
        QCOMPARE(m_messages->texts().size(), 1);
        m_messages->clear();
        // The next start reads the same file day first.
        TPrincipalForm* form = showForm();
        // The new window took the day-first format from the store, so the unchanged file is now an
        // invalid date and the closing is refused.
        QVERIFY(!form->close());
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("'12/31/2999' is not a valid date.")});
    }
};

QV_TEST_MAIN(TestExitHousekeeping)
#include "test_exit_housekeeping.moc"
