/*
 * Builds the running program's objects and replaces them when another register is chosen. open()
 * makes a card store on the server or the card file, the lookup lists and the main window over
 * that store, then a change watcher when a server is used. close() takes them down in the reverse
 * order. switchTo() arrives through the queued registerChosen signal, closes the whole set and
 * opens a new one on the chosen register, keeping the window's place and whether it was shown.
 */
#include "app/program.h"

#include "app/startup.h"
#include "db/cardstore.h"
#include "db/changewatcher.h"
#include "db/connectionsettings.h"
#include "db/engineerror.h"
#include "db/fileupgrade.h"
#include "db/pgconnection.h"
#include "db/sqlcipherconnection.h"
#include "ui/common/lookuplists.h"
#include "ui/common/messages.h"

#include <QGuiApplication>

TfrmMain* frmMain = nullptr;

namespace {
// A non-empty server string gives a libpq connection. An empty one gives the card file in folder,
// reached through cardConnectionString.
std::unique_ptr<Connection> cardEngine(const QString& folder, const QString& server) {
    if (!server.isEmpty()) {
        return std::make_unique<PgConnection>(server);
    }
    auto file = std::make_unique<SqlCipherConnection>();
    file->setConnectionString(cardConnectionString(folder));
    return file;
}
} // namespace

// The card file: beside the program, or the user's own copy where the program's folder
// cannot be written to.
Program::Program(TfrmMain::FirstList firstList, const QString& server)
    : m_cardFolder(cardFolder(programFolder())) {
    open(firstList, server);
}

void Program::open(TfrmMain::FirstList firstList, const QString& server) {
    // The lookup lists and the window are built on the store, so the store comes first; close()
    // resets them in the reverse order.
    m_store = std::make_unique<CardStore>(cardEngine(m_cardFolder, server));
    m_lookups = std::make_unique<LookupLists>(*m_store);
    m_mainWindow = std::make_unique<TfrmMain>(
        *m_store, *m_lookups, m_cardFolder + QStringLiteral("Data/db.edb"), firstList);
    frmMain = m_mainWindow.get();
    // The listener holds the raw window pointer, so close() clears it before the window is
    // destroyed.
    m_store->setChangeListener([window = m_mainWindow.get()](const StoreChanges& changes) {
        window->noteStoreChanges(changes);
    });
    // Queued: the old window goes once the command that chose has returned.
    QObject::connect(
        m_mainWindow.get(), &TfrmMain::registerChosen, m_mainWindow.get(),
        [this](const QString& chosen) { switchTo(chosen); }, Qt::QueuedConnection);
    if (!server.isEmpty()) {
        watchServer(server);
    }
}

void Program::switchTo(const QString& server) {
    // Only the card file needs unlocking and upgrading. A cancel, three wrong passwords or an
    // EngineError returns before close(), so the register that is open stays open.
    if (server.isEmpty()) {
        const QString file = m_cardFolder + QStringLiteral("Data/db.edb");
        try {
            if (!unlockCardFile(file, WhenLocked::ServerStaysOpen)) {
                return;
            }
            upgradeCardFile(file, databasePassword().toUtf8());
        } catch (const EngineError& error) {
            Messages::error(m_mainWindow.get(), error.message());
            return;
        }
    }
    // Read before close() destroys the window, so that the new window takes the same place and is
    // shown only if the old one was.
    const QRect place = m_mainWindow->geometry();
    const bool shown = m_mainWindow->isVisible();
    close();
    open(TfrmMain::FirstList::BeforeShowing, server);
    m_mainWindow->setGeometry(place);
    if (shown) {
        m_mainWindow->show();
    }
}

void Program::watchServer(const QString& server) {
    // A short-lived connection is used only to give the window the register's name.
    m_mainWindow->showRegisterName(PgConnection(server).registerName());
    m_watcher = std::make_unique<ChangeWatcher>(server);
    QObject::connect(m_watcher.get(), &ChangeWatcher::changed, m_mainWindow.get(),
                     &TfrmMain::registerChanged);
    // Queued: a server away at start-up is told once the main window is up.
    QObject::connect(m_watcher.get(), &ChangeWatcher::lost, m_mainWindow.get(),
                     &TfrmMain::registerLost, Qt::QueuedConnection);
    m_watcher->start();
}

Program::~Program() {
    close();
}

void Program::close() {
    // The watcher goes first, so its signals stop before the window they are connected to is
    // destroyed.
    m_watcher.reset();
    m_store->setChangeListener({});
    frmMain = nullptr;
    m_mainWindow.reset();
    m_lookups.reset();
    m_store.reset();
}
