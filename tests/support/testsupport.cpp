/*
 * Shared helpers for the program's GUI tests. ScratchDatabase puts a private copy of the delivered
 * card database in a temporary folder. DirectSql reads and writes that copy directly, without
 * going through the program. ProgramFixture points the program at the copy, with scripted messages
 * and a fixed today, and builds or tears down a Program around each test. Because ProgramFixture
 * builds its ScratchDatabase first, the copy exists before setProgramFolder runs and before sql()
 * lazily opens its connection. The free functions seed cards and visits, type text as key presses
 * or input-method commits, wait for modal windows, check layouts, read the recorded messages,
 * write workbooks and run an import in a fresh Program.
 */
#include "testsupport.h"

#include "app/program.h"
#include "db/clock.h"
#include "db/connectionsettings.h"
#include "db/sqlcipherconnection.h"
#include "sqltext.h"
#include "ui/common/messages.h"
#include "ui/exchange/importwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <xlsxwriter.h>

// When folderName is empty the copy sits directly in the temporary dir, otherwise in a subfolder
// named folderName. Either way m_folder ends with a slash, so Data/ and config can be appended to
// it as they stand.
ScratchDatabase::ScratchDatabase(const QString& folderName)
    : m_folder(folderName.isEmpty()
                   ? m_dir.path() + QLatin1Char('/')
                   : m_dir.path() + QLatin1Char('/') + folderName + QLatin1Char('/')) {
    QDir().mkpath(m_folder + QStringLiteral("Data"));
    // QFile::copy refuses to overwrite an existing file. Any failure aborts the whole run through
    // qFatal, so no test works on a missing database.
    if (!QFile::copy(deliveredPath(), databasePath())) {
        qFatal("cannot copy the delivered database %s", qPrintable(deliveredPath()));
    }
    // QFile::copy keeps the source's permissions, which may be read-only. Owner read and write are
    // set so both the program and DirectSql can write the copy.
    QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
}

QString ScratchDatabase::deliveredPath() {
    // The path comes from a compile-time macro, so every test in a build copies the same delivered
    // file.
    return QStringLiteral(ORVANE_DELIVERED_DB);
}

QString ScratchDatabase::folder() const {
    return m_folder;
}

QString ScratchDatabase::databasePath() const {
    return folder() + QStringLiteral("Data/db.edb");
}

QString ScratchDatabase::connectionString() const {
    return cardConnectionString(folder());
}

struct DirectSql::Impl {
    SqlCipherConnection connection;
};

DirectSql::DirectSql(const QString& connectionString) : d(std::make_unique<Impl>()) {
    d->connection.setConnectionString(connectionString);
}

// Defaulted here, where Impl is complete, because std::unique_ptr needs the complete type to
// delete it.
DirectSql::~DirectSql() = default;

void DirectSql::exec(const QString& sql) {
    d->connection.execute(sql);
}

// Returns the first column of the first row, or an empty QString when no row comes back. SELECT
// max(ID) on an empty table still returns one row.
QString DirectSql::scalar(const QString& sql) {
    const auto result = d->connection.select(sql);
    return result->rowCount() > 0 ? result->text(0, 0) : QString();
}

// Counts the rows of the result, not a count(*) value. Pass a SELECT that returns one row per
// match.
int DirectSql::count(const QString& sql) {
    return d->connection.select(sql)->rowCount();
}

ProgramFixture::ProgramFixture(const QString& folderName) : m_db(folderName) {
    // XDG_CONFIG_HOME is redirected into the scratch folder only when the caller has not set one.
    // The destructor unsets it only in that case. Settings the program writes then land beside the
    // copy.
    m_ownConfig = qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME");
    if (m_ownConfig) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_db.folder() + QStringLiteral("config")));
    }
    // Scripted messages and a fixed today make message boxes and entry dates repeatable. The
    // destructor clears the date again.
    Messages::setScripted(true);
    Clock::setFixedToday(QDate(2008, 3, 7));
    setProgramFolder(m_db.folder());
    // A fixed application font keeps layout sizes from depending on the system's default font.
    QApplication::setFont(QFont(QStringLiteral("Arial")));
}

ProgramFixture::~ProgramFixture() {
    // stop() runs first, so the program closes while the program folder and the fixed date are
    // still in place.
    stop();
    if (m_ownConfig) {
        qunsetenv("XDG_CONFIG_HOME");
    }
    setProgramFolder(QString());
    Clock::setFixedToday(QDate());
}

DirectSql& ProgramFixture::sql() {
    if (!m_sql) {
        m_sql = std::make_unique<DirectSql>(m_db.connectionString());
    }
    return *m_sql;
}

CardStore& ProgramFixture::store() {
    // Valid only between create() or start() and the next stop(). m_program is null outside that
    // span.
    return m_program->store();
}

void ProgramFixture::create(TfrmMain::FirstList firstList) {
    m_program = std::make_unique<Program>(firstList);
}

void ProgramFixture::start() {
    create();
    frmMain->show();
    // The main window must be exposed before its activation can be awaited.
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    // Active before a test opens anything over it: a late activation of the main window
    // would take the focus from the window the test works in.
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
}

void ProgramFixture::stop() {
    if (m_program) {
        // A queued yes answers any question the main window asks while closing, so close() cannot
        // wait on a message box.
        Messages::queueAnswer(true);
        frmMain->close();
        m_program.reset();
    }
    // Runs even when no program exists, so a test that turned scripting off still leaves it on for
    // the next one.
    Messages::setScripted(true);
}

CardValues cardValues(const QString& type, const QString& name, const QString& sex,
                      const QString& province) {
    // Every card field starts as an empty string, so the map holds every column. Then the four
    // values that define a card's identity and lookups are set.
    CardValues values;
    for (const CardField& field : cardFields()) {
        values.insert(field.column, QString());
    }
    values.insert(QStringLiteral("theType"), type);
    values.insert(QStringLiteral("BName"), name);
    values.insert(QStringLiteral("BSex"), sex);
    values.insert(QStringLiteral("DArea"), province);
    return values;
}

QString insertCard(DirectSql& sql, const QString& type, const QString& name, const QString& sex,
                   const QString& date, const QString& province) {
    // Writes a live card (theDel '否') straight into D_B, past the program's checks. The new ID is
    // read back with max(ID), which assumes nothing else inserts in between.
    sql.exec(
        QStringLiteral("INSERT INTO D_B (theDate, theType, BName, BSex, DArea, theDel) "
                       "VALUES ('%1', '%2', '%3', '%4', '%5', '否')")
            .arg(sqlText(date), sqlText(type), sqlText(name), sqlText(sex), sqlText(province)));
    return sql.scalar(QStringLiteral("SELECT max(ID) FROM D_B"));
}

void insertVisit(DirectSql& sql, const QString& cardId, const QString& date, const QString& kind,
                 const QString& memo) {
    // cardId passes through toLongLong and back, so a non-numeric id becomes 0 instead of being
    // pasted into the SQL as text.
    sql.exec(
        QStringLiteral("INSERT INTO DList (DID, LDate, LType, LMemo) VALUES (%1, '%2', '%3', '%4')")
            .arg(QString::number(cardId.toLongLong()), sqlText(date), sqlText(kind),
                 sqlText(memo)));
}

// Polls every 10 ms for the active modal widget, so the action can be scheduled before a call that
// opens a modal window and blocks in it. It gives up after 500 ticks, about 5 seconds, with a
// warning.
void whenModalShown(std::function<void(QWidget*)> action) {
    // Unparented on purpose: both exit branches stop the timer and delete it through deleteLater.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The tick count lives in a shared_ptr so that the copied lambda can increment it across
    // calls.
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            // Shown is not always active: on a slow run (a sanitizer build) the offscreen
            // platform may leave the window below active, and keys and focus would go there.
            // The platform may call the window active before the application has been told:
            // keys and focus follow the application's active window.
            modal->activateWindow();
            if (!QTest::qWaitFor([modal] { return QApplication::activeWindow() == modal; })) {
                qWarning("the modal window did not become active");
            }
            // Runs inside the timer slot, within the modal window's own event loop, which is still
            // running at this point.
            action(modal);
        } else if (++*waited > 500) {
            timer->stop();
            timer->deleteLater();
            qWarning("no modal window came up");
        }
    });
    timer->start();
}

void checkEveryControlShowsAtMinimumSize(QWidget* window) {
    // Asks for 1 × 1. The window's minimum size must keep it larger than that, as the check below
    // requires.
    window->resize(1, 1);
    // Lets the resize and the layout take effect before the geometry is read.
    QCoreApplication::processEvents();
    QVERIFY(window->width() > 1 && window->height() > 1);
    QList<QWidget*> controls;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const QString name = control->objectName();
        // Only named, visible, non-window children are checked. Names starting with qt_ belong to
        // Qt's internal widgets.
        if (control->isVisible() && !control->isWindow() && !name.isEmpty() &&
            !name.startsWith(QLatin1String("qt_"))) {
            controls << control;
            // The position is mapped into window coordinates, so a nested control is tested
            // against the window's own rectangle.
            const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
            QVERIFY2(window->rect().contains(place),
                     qPrintable(QStringLiteral("%1 is cut off at %2 × %3")
                                    .arg(name)
                                    .arg(window->width())
                                    .arg(window->height())));
        }
    }
    // Each pair of checked controls that share a parent must not overlap. Both orders of a pair
    // are visited, so a failure is reported from each side.
    for (const QWidget* one : std::as_const(controls)) {
        for (const QWidget* other : std::as_const(controls)) {
            if (one != other && one->parentWidget() == other->parentWidget()) {
                QVERIFY2(!one->geometry().intersects(other->geometry()),
                         qPrintable(QStringLiteral("%1 covers %2")
                                        .arg(one->objectName(), other->objectName())));
            }
        }
    }
}

QString lastErrorText() {
    const auto& shown = Messages::shown();
    // Walks the recorded messages from the newest and returns the text of the latest error, or an
    // empty string if none was shown.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (it->kind == Messages::Kind::Error) {
            return it->text;
        }
    }
    return {};
}

void typeText(QWidget* widget, const QString& text) {
    QString run; // characters the keyboard has no key for, committed by the input method
    auto commit = [&] {
        if (!run.isEmpty()) {
            QInputMethodEvent event;
            event.setCommitString(run);
            QApplication::sendEvent(widget, &event);
            run.clear();
        }
    };
    for (const QChar c : text) {
        // Printable ASCII goes as real key presses. Anything else is gathered into one
        // input-method commit, flushed before the next key so the order is kept. For example, "x名"
        // sends a key click for x and then a commit of 名.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            commit();
            QTest::keyClick(widget, c.toLatin1());
        } else {
            run += c;
        }
    }
    commit();
}

// Runs an import the way a separate run of the program would: a fresh Program on folder, with the
// import window fed the workbook. Returns 1 when an error was shown (also printed to stderr) or
// when no message was shown at all, otherwise 0.
int runImportProgram(const QString& folder, const QString& workbook) {
    Messages::setScripted(true);
    setProgramFolder(folder);
    Program program;
    auto* window = new TfrmInData(program.mainWindow(), program.store());
    // Queued before openWorkbook, so the scripted file prompt answers with this path.
    Messages::queueFileName(workbook);
    window->openWorkbook();
    window->importRows();
    const QString error = lastErrorText();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
        return 1;
    }
    return Messages::shown().isEmpty() ? 1 : 0;
}

void writeSheet(const QString& path, const QStringList& headers, const QList<QStringList>& rows,
                const QString& sheetName) {
    QFile::remove(path);
    lxw_workbook_options options = {};
    // In constant-memory mode libxlsxwriter needs rows written in ascending order. The loops below
    // write the header row first and then each data row in turn.
    options.constant_memory = LXW_TRUE; // large sheets stay small in memory
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.toUtf8().constData());
    for (int c = 0; c < headers.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c].toUtf8().constData(), nullptr);
    }
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            // Empty cells are skipped, so they stay blank instead of holding empty strings. Data
            // rows start at row 1, under the headers.
            if (!rows[r][c].isEmpty()) {
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                       rows[r][c].toUtf8().constData(), nullptr);
            }
        }
    }
    // workbook_close writes the file and frees the workbook. In this void function a failed
    // QCOMPARE only returns early.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

QWidget* mainWindow() {
    // Searches the top-level widgets by object name, so no Program or fixture is needed. Returns
    // nullptr when no frmMain window exists.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmMain")) {
            return window;
        }
    }
    return nullptr;
}
