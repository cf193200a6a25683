#pragma once

#include "db/cardstore.h"

#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class BannerPane;
class CardFinder;
class ResultSet;
class CardStore;
class DataGrid;
class GbkLineEdit;
class LookupCombo;
class LookupLists;
class ModalWindow;
class Query;
class QCheckBox;
class QLabel;
class QLineEdit;
class QAction;
class QKeySequence;
class QMenu;
class QVBoxLayout;
class QPushButton;
class QToolButton;
class QTimer;

// The main window: the button bar with the banner, the filter bar, the card list and the
// status bar with the counters of cards, visits and cards due for a visit. It works on the card
// store and the lookup lists that start-up hands it, and hands them on to the windows it opens.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // When the start-up reads the first list: before the window is shown, or once it has been
    // painted (the program itself, so that a large list is read with the window on screen).
    enum class FirstList { BeforeShowing, AfterFirstPaint };
    // cardFile: the local card file, which 连接服务器 copies to and from a server.
    TfrmMain(CardStore& store, LookupLists& lookups, const QString& cardFile,
             FirstList firstList = FirstList::BeforeShowing);
    ~TfrmMain() override;

    // Reads the card list and the visit count again under the filter last set with "查询":
    // the newest cards show at once, the cursor on the first; a longer list is counted and
    // read on in the background, its rows added under those shown as they come. Throws
    // EngineError; the command that called it shows the error.
    void myRef();

    // The newest cards, read and shown at once; the rest of the list follows.
    static constexpr int FirstScreenRows = 200;

    // The filter last applied.
    const FilterInput& filter() const { return m_filter; }

    // Whether the start-up has read the first list (or failed to).
    bool startupDone() const { return m_startupDone; }

    // A register on a server: its name goes into the title and the status bar, and 设置密码
    // (the card file's own) is not offered.
    void showRegisterName(const QString& name);
    // Whether the register is away: the last list stays, and every command that writes is off
    // until it is back.
    bool readOnly() const { return m_readOnly; }

    // What the store committed (told from any thread) or another program committed: the list
    // takes in the cards changed, keeping its filter, its order, the current card and the
    // scroll position, and its counters follow. Everything is read again only when what
    // changed is not known or is more than MergeLimit cards. While a window waits for work
    // on another thread, the changes wait too.
    void noteStoreChanges(const StoreChanges& changes);
    static constexpr size_t MergeLimit = 2000;
    // The search of 查找 is built again after this many cards changed.
    static constexpr int FinderChangesLimit = 20000;
    // From this many cards the search of 查找 is built as soon as the list is whole.
    static constexpr int FinderBeforehandFrom = 20000;
    // How often the card file is asked what another program changed in it.
    static constexpr int FileWatchMs = 50;           // a few microseconds each: the log's header
    static constexpr int ReconnectedShownMs = 10000; // how long 已重新连接 stays said
    static constexpr int ChangesRetryMs = 1000;      // changes that failed are tried again after

    Query* cardList; // the live cards under the filter, as the grid shows them
    DataGrid* DBGrid1;

public slots:
    void applyFilter();       // 查询
    void previousCard();      // 上一条
    void nextCard();          // 下一条
    void newCard();           // 新增名片
    void scanCards();         // 扫描名片: card photos chosen in a file dialog
    void pastePhoto();        // Ctrl+V: a card photo from the clipboard
    void changeCard();        // 修改名片
    void deleteCard();        // 删除名片 (a soft delete)
    void showVisits();        // 拜访记录
    void showDueVisits();     // 待拜访: the cards due for a visit
    void importCards();       // 导入名片
    void showExportOptions(); // Excel
    void showAbout();         // 关于我们
    void openPublisherLink(); // the link in the status bar
    void focusList();         // F6, Ctrl+L: the list takes the keys
    void findCards();         // 查找
    void showDeletedCards();  // 已删除名片
    void exportVCard();       // 导出vCard: the list as a vCard file
    void connectServer();     // 连接服务器: where the cards live
    void setPassword();       // 设置密码: the card file's own password
    void importVCards();      // 导入vCard: the import window, opening a vCard file
    void showDefaults();      // 设置默认项
    void closeWindow();       // 退出
    // Puts the list's cursor on the live card with key id, showing every live card first
    // when the filter hides it.
    void locateCard(const QString& id);
    // The register as its change listener hears it. Changed elsewhere (or back after a loss):
    // the list takes in the changes (noteStoreChanges), and the commands that write are on.
    // Lost: one box with the reason, and the list stays, read-only. Back: the box goes by
    // itself, and the title and the status bar say 已重新连接 for a while.
    void registerChanged(const StoreChanges& changes);
    void registerLost(const QString& message);
    // Reads the list again under the filter last applied, keeping the user's place: the
    // newest cards show at once; the sort, the current card and the scroll position come
    // back as soon as the rows that hold them are in (at once when the card is among the
    // newest and the list is unsorted, otherwise once the whole list is read, unless the user
    // has moved in the list meanwhile). Throws EngineError.
    void refreshKeepingPlace();

signals:
    // 确定 in 连接服务器: the register to open now (a libpq connection string with the password
    // typed, if any; empty for the card file). The program opens it in this window's place.
    void registerChosen(const QString& server);

protected:
    void closeEvent(QCloseEvent* event) override; // asks before the program ends
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override; // card photos dropped on the window
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startUp();
    void startUpFromList(); // the start-up from the first list on
    void buildButtonBar(QWidget* bar);
    void buildFilterBar(QWidget* bar);
    void buildStatusBar(QWidget* bar);
    void buildEmptyHint(QWidget* parent);
    void buildCommands();
    QAction* addCommand(const QString& name, const QString& caption,
                        const QList<QKeySequence>& keys, void (TfrmMain::*handler)());
    QAction* command(const char* name) const;
    void buildMenuBar(QVBoxLayout* layout);
    void buildPopupMenu();
    void keepControlsShown(QWidget* statusBar);
    QToolButton* addBarButton(QWidget* bar, const QString& name, const QString& caption,
                              const QString& icon, int left);
    // Shows a child window modally; the list follows the changes it reports.
    void showChild(ModalWindow* window);
    bool hasCard() const;
    void prepareFinder(); // builds the search of 查找 unless it is ready or being built
    void prepareFinderWhenWhole();
    void dropFinder();
    void changeFinder(const std::vector<qint64>& cards, const ResultSet& listed);
    // Waits for the rest of the list with the progress of long work; false when the user
    // gave up.
    bool waitForRestOfList();
    QString currentCardField(const QString& name) const;
    qint64 currentCardId() const;
    void showCardCount(qint64 cards);
    void showVisitCount(qint64 visits);
    void showDueCount(); // read again: 待拜访 N 张
    void setReadOnly(bool readOnly);
    void showRegisterState(); // in the title and the status bar
    // A register made by a later version of the program stays read-only for the whole run.
    void noteNewerRegister();
    void applyPendingChanges();
    void applyChanges(const StoreChanges& changes);
    void watchCardFile();

    CardStore& m_store;
    std::unique_ptr<CardFinder> m_finder; // the search of 查找, over every live card
    LookupLists& m_lookups;
    QString m_cardFile;
    FilterInput m_filter;
    FirstList m_firstList;
    bool m_startupQueued = false;
    bool m_startupDone = false;
    bool m_listRead = false; // the start-up's first list and lookups have been read
    bool m_readOnly = false;
    bool m_newerRegister = false;
    bool m_changesRetried = false; // the changes that failed are being tried once more
    bool m_restRetried = false;    // a list whose rest failed is being read once more
    bool m_reconnected = false;    // said in the status bar until m_reconnectedShown ends
    QTimer* m_reconnectedShown;    // ReconnectedShownMs from the latest reconnection
    QString m_lostMessage;         // the error box of the loss, withdrawn once back
    QString m_registerName;
    std::mutex m_changesLock; // guards m_pendingChanges, told from the store's threads
    StoreChanges m_pendingChanges;
    qint64 m_cards = 0; // the counters as shown
    qint64 m_visits = 0;
    QTimer* m_fileWatch;

    QCheckBox* byDate;
    QCheckBox* byType;
    QCheckBox* byName;
    QCheckBox* bySex;
    QCheckBox* byProvince;
    GbkLineEdit* dateFrom;
    GbkLineEdit* dateTo;
    GbkLineEdit* nameBox;
    LookupCombo* typeBox;
    LookupCombo* sexBox;
    LookupCombo* provinceBox;
    QPushButton* queryButton;
    QPushButton* excelButton;
    QPushButton* exitButton;
    QPushButton* connectButton;
    BannerPane* WebBrowser1;
    QLabel* cardCount;
    QLabel* visitCount;
    QLabel* dueCount;
    QLabel* registerState;
    // In the list's place while the register holds no card and no filter is ticked: how to
    // begin.
    QLabel* emptyHint;
    QLabel* publisherLink;
    QMenu* PopupMenu1;
};
