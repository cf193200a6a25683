// Card photos read into the windows as a user brings them: 扫描名片 from the menu, the button
// bar or Ctrl+Shift+N, a photo dropped on the main window or pasted with Ctrl+V; the editor
// filled, marked and saved; several photos in the review list; photos that cannot be read;
// 取消 while reading.

#include "cardtest.h"
#include "samplecards.h"
#include "ui/card/cardeditor.h"
#include "ui/common/backgroundtask.h"
#include "ui/common/lookuplists.h"
#include "ui/scan/photoscan.h"
#include "ui/scan/scanreviewwindow.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {
QString fieldName(const char* column) {
    return editorControlName(cardField(QLatin1String(column)));
}

QLineEdit* fieldBox(QWidget* editor, const char* column) {
    return editor->findChild<QLineEdit*>(fieldName(column));
}

// Runs steps in the next modal window of type Window once it is up (reading photos before it
// may take a while, the more under the sanitizers), then closes it unless the steps did.
template <typename Window> void insideNext(std::function<void(Window*)> steps) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(timer, &QTimer::timeout, [timer, waited, steps] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!window && waited->elapsed() < 600000) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (!window) {
            qWarning("no window came up");
            return;
        }
        window->activateWindow();
        if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; })) {
            qWarning("the window did not become active");
        }
        QPointer<Window> guard(window);
        steps(window);
        if (guard && guard->isVisible()) {
            guard->reject();
        }
    });
    timer->start();
}

QString errorsShown() {
    QStringList texts;
    for (const Messages::Shown& shown : Messages::shown()) {
        if (shown.kind == Messages::Kind::Error) {
            texts << shown.text;
        }
    }
    return texts.join(u'\n');
}

int windowsOf(const char* className) {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        count += window->inherits(className) && window->isVisible() ? 1 : 0;
    }
    return count;
}
} // namespace

class TestScanWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        setScanModelFolder(QStringLiteral(ORVANE_MODEL_FOLDER));
        QVERIFY(m_dir.isValid());
        m_cards = sampleCards(3, 7); // Chinese on the left, in columns, English
        for (size_t i = 0; i < m_cards.size(); ++i) {
            QVERIFY(m_cards[i].image.save(photoFile(int(i))));
        }
    }
    void init() {
        m_program = std::make_unique<ProgramFixture>();
        m_program->start();
        // No progress dialog unless a test asks for it: the first modal window is the result.
        BackgroundTask::setTestHook(3600000, {});
    }
    void cleanup() {
        BackgroundTask::clearTestHook();
        QGuiApplication::clipboard()->clear();
        m_program.reset();
    }

    // One photo chosen: the 新增 名片 editor with the fields read, each marked, the photo
    // beside them; nothing stored before 保存, and 保存 stores the card and closes the editor.
    void onePhotoFillsTheEditor() {
        const SampleCard& card = m_cards[0];
        Messages::queueFileName(photoFile(0));
        bool shown = false;
        insideNext<TfrmD_D>([&](TfrmD_D* editor) {
            shown = true;
            QCOMPARE(editor->windowTitle(), QStringLiteral("新增 名片"));
            for (const char* column : {"BName", "DName", "BMob", "BMail"}) {
                QCOMPARE(fieldBox(editor, column)->text(), card.truth.value(column));
                QVERIFY(fieldBox(editor, column)->toolTip().startsWith("从照片读取"));
            }
            QVERIFY(fieldBox(editor, "BMSN")->toolTip().isEmpty()); // not on the card
            auto* photo = editor->findChild<QLabel*>("ScannedPhoto");
            QVERIFY(photo && photo->isVisible() && !photo->pixmap().isNull());
            QCOMPARE(cardCount(), 0);
            click(editor, "BitBtn1"); // 保存
            QVERIFY(!editor->isVisible());
        });
        QTest::keyClick(mainWindow(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(shown);
        QCOMPARE(errorsShown(), QString());
        QCOMPARE(cardCount(), 1);
        QCOMPARE(storedValue("BName"), card.truth.value("BName"));
        QCOMPARE(storedValue("DName"), card.truth.value("DName"));

        // The card kept its photo, upright and at most the kept size, and shows it when it is
        // opened again (Ctrl+E).
        const QImage kept = keptPhoto();
        QVERIFY(!kept.isNull());
        QVERIFY(std::max(kept.width(), kept.height()) <= KeptPhotoSide);
        QCOMPARE(kept.width() > kept.height(), card.image.width() > card.image.height());
        bool opened = false;
        insideNext<TfrmD_D>([&](TfrmD_D* editor) {
            opened = true;
            QCOMPARE(editor->windowTitle(), QStringLiteral("修改 名片"));
            auto* photo = editor->findChild<QLabel*>("ScannedPhoto");
            QVERIFY(photo && photo->isVisible() && !photo->pixmap().isNull());
            QCOMPARE(photo->accessibleName(), QStringLiteral("随名片保存的照片"));
        });
        mainWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
        QTest::keySequence(mainWindow(), QKeySequence(Qt::CTRL | Qt::Key_E));
        QVERIFY(opened);
    }

    void scanCommand_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("menu") << "menu";
        QTest::newRow("Ctrl+Shift+N") << "keys";
        QTest::newRow("button bar") << "button";
    }
    // 扫描名片 from the 名片 menu, its keys or the button bar asks for photos; cancelled, it
    // does nothing more.
    void scanCommand() {
        QFETCH(QString, how);
        if (how == "menu") {
            auto* menu = mainWindow()->findChild<QMenu*>("CardMenu");
            const QList<QAction*> items = menu->actions();
            const auto scan = std::find_if(items.begin(), items.end(), [](QAction* item) {
                return item->text() == QStringLiteral("扫描名片 &T");
            });
            QVERIFY(scan != items.end());
            QCOMPARE((*scan)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
            (*scan)->trigger();
        } else if (how == "keys") {
            QTest::keyClick(mainWindow(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        } else {
            clickMainButton("SpeedButtonScan");
        }
        QCOMPARE(Messages::lastFileFilter(), photoFileFilter());
        QCOMPARE(Messages::shown().size(), 0);
        QCOMPARE(windowsOf("TfrmD_D"), 0);
    }

    void droppedOrPastedPhoto_data() {
        QTest::addColumn<bool>("paste");
        QTest::newRow("dropped file") << false;
        QTest::newRow("pasted image") << true;
    }
    void droppedOrPastedPhoto() {
        QFETCH(bool, paste);
        const SampleCard& card = m_cards[1];
        QString nameRead;
        insideNext<TfrmD_D>([&](TfrmD_D* editor) { nameRead = fieldBox(editor, "BName")->text(); });
        if (paste) {
            QGuiApplication::clipboard()->setImage(card.image);
            mainWindow()->findChild<QWidget*>("DBGrid1")->setFocus();
            QTest::keyClick(mainWindow(), Qt::Key_V, Qt::ControlModifier);
        } else {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(photoFile(1))});
            QDragEnterEvent enter(QPoint(100, 300), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(mainWindow(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(100, 300), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(mainWindow(), &drop);
            QVERIFY(drop.isAccepted());
        }
        QTRY_COMPARE_WITH_TIMEOUT(nameRead, card.truth.value("BName"), 600000);
        QCOMPARE(cardCount(), 0); // closed without saving
    }

    // Dragged text or a file that is no photo is not taken; Ctrl+V without an image in the
    // clipboard says so.
    void nothingToRead() {
        QMimeData text;
        text.setText("张三");
        QDragEnterEvent enter(QPoint(100, 300), Qt::CopyAction, &text, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(mainWindow(), &enter);
        QVERIFY(!enter.isAccepted());
        QGuiApplication::clipboard()->setText("张三");
        mainWindow()->findChild<QWidget*>("DBGrid1")->setFocus();
        QTest::keyClick(mainWindow(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(plainMessages().value(0),
                 QStringLiteral("剪贴板中没有名片照片（JPEG 或 PNG 图片）。"));
        // In an edit box Ctrl+V pastes text as always.
        auto* name = mainWindow()->findChild<QLineEdit*>("Edit3");
        name->setFocus();
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(name->text(), QStringLiteral("张三"));
    }

    // Photos that cannot be read are told in the error box, and no editor opens.
    void unreadablePhotos_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("error");
        QTest::newRow("not an image") << QByteArray("no picture here") << "名片.jpg"
                                      << "名片.jpg 不是图片文件";
        QImage blank(800, 480, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        blank.save(&buffer, "PNG");
        QTest::newRow("no text") << png << "空白.png"
                                 << "照片 空白.png 上没有找到文字";
    }
    void unreadablePhotos() {
        QFETCH(QByteArray, content);
        QFETCH(QString, fileName);
        QFETCH(QString, error);
        const QString path = m_dir.filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        Messages::queueFileName(path);
        QTest::keyClick(mainWindow(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(errorsShown().contains(error), qPrintable(errorsShown()));
        QCOMPARE(windowsOf("TfrmD_D"), 0);
    }

    // The marks of a reading: every field read is tinted, an unsure one says 需要检查; a line
    // no field took goes into the field last focused with a click; closing asks to save.
    void marksAndUnusedLines() {
        ScannedPhoto scan;
        scan.name = "card.png";
        scan.photo = m_cards[0].image;
        scan.fields = {{"BName", "王小明"}, {"DName", "华创科技"}, {"DArea", "广东"}};
        scan.uncertain = {"DName"};
        scan.unusedLines = {"诚信 共赢", "欢迎来电"};
        LookupLists lookups(m_program->store());
        TfrmD_D editor(mainWindow(), m_program->store(), lookups, TfrmD_D::NewCards);
        editor.showScan(scan);
        insideNext<TfrmD_D>([&](TfrmD_D* window) {
            QCOMPARE(fieldBox(window, "BName")->text(), QStringLiteral("王小明"));
            QCOMPARE(fieldBox(window, "BName")->toolTip(), QStringLiteral("从照片读取"));
            QCOMPARE(fieldBox(window, "DName")->toolTip(), QStringLiteral("从照片读取，需要检查"));
            QCOMPARE(fieldBox(window, "DName")->accessibleDescription(),
                     QStringLiteral("从照片读取，需要检查"));
            QCOMPARE(shownIn(window, "DBLookupComboBox3"), QStringLiteral("广东"));
            auto* lines = control<QListWidget>(window, "UnusedLines");
            QCOMPARE(lines->accessibleName(), QStringLiteral("未使用的文字"));
            QCOMPARE(lines->count(), 2);
            QTest::mouseClick(fieldBox(window, "FDes"), Qt::LeftButton);
            QTest::mouseClick(lines->viewport(), Qt::LeftButton, {},
                              lines->visualItemRect(lines->item(1)).center());
            QCOMPARE(fieldBox(window, "FDes")->text(), QStringLiteral("欢迎来电"));
            QCOMPARE(window->focusWidget(), fieldBox(window, "FDes"));
            // Esc asks whether to save the card read; 取消 keeps it open.
            Messages::queueSaveAnswer(Messages::SaveAnswer::Cancel);
            QTest::keyClick(window, Qt::Key_Escape);
            QVERIFY(window->isVisible());
            // The photo is kept unless the user says otherwise, which is remembered.
            auto* keep = control<QCheckBox>(window, "KeepPhoto");
            QVERIFY(keep->isChecked());
            QTest::mouseClick(keep, Qt::LeftButton);
            QVERIFY(!keepsScannedPhotos());
            click(window, "BitBtn1");
            QVERIFY(!window->isVisible());
            QVERIFY(window->scanSaved());
        });
        editor.exec();
        setKeepsScannedPhotos(true);
        QCOMPARE(cardCount(), 1);
        QVERIFY(keptPhoto().isNull());
        QCOMPARE(storedValue("FDes"), QStringLiteral("欢迎来电"));
        QCOMPARE(storedValue("DArea"), QStringLiteral("广东"));
    }

    // The editor beside its photo and the review list open on the screen, no larger than it,
    // every control shown at their smallest size.
    void windowsFitTheScreen() {
        ScannedPhoto scan;
        scan.name = "card.png";
        scan.photo = m_cards[0].image;
        scan.fields = {{"BName", "王小明"}};
        scan.unusedLines = {"欢迎来电"};
        LookupLists lookups(m_program->store());
        TfrmD_D editor(mainWindow(), m_program->store(), lookups, TfrmD_D::NewCards);
        editor.showScan(scan);
        TfrmScanReview review(mainWindow(), m_program->store(), lookups, {scan, scan});
        for (QDialog* window : {static_cast<QDialog*>(&editor), static_cast<QDialog*>(&review)}) {
            insideNext<QDialog>([](QDialog* shown) {
                const QRect screen = shown->screen()->availableGeometry();
                QVERIFY(screen.contains(shown->frameGeometry()));
                QVERIFY(shown->minimumWidth() <= screen.width() &&
                        shown->minimumHeight() <= screen.height());
                checkEveryControlShowsAtMinimumSize(shown);
                auto* panel = shown->findChild<QWidget*>("PhotoPanel");
                QVERIFY(!panel || panel->width() >= 100);
            });
            window->exec();
        }
    }

    // In the review list a photo with a field to check says 需要检查 and, like one without a
    // name, starts unticked: 保存勾选的名片 saves only the sure one, with the stored defaults.
    void reviewListTicksTheSureCards() {
        const auto photo = [this](const QString& name, const QStringList& uncertain) {
            ScannedPhoto scan;
            scan.name = name + ".jpg";
            scan.photo = m_cards[0].image;
            scan.fields = {{"BName", name}, {"DName", "华创科技"}};
            scan.uncertain = uncertain;
            return scan;
        };
        LookupLists lookups(m_program->store());
        TfrmScanReview review(mainWindow(), m_program->store(), lookups,
                              {photo("王小明", {}), photo("李四", {"DName"}), photo("", {})});
        insideNext<TfrmScanReview>([&](TfrmScanReview* window) {
            auto* list = control<QTableWidget>(window, "PhotoList");
            QCOMPARE(list->item(0, 3)->text(), QString());
            QCOMPARE(list->item(1, 3)->text(), QStringLiteral("需要检查"));
            QCOMPARE(list->item(0, 0)->checkState(), Qt::Checked);
            QCOMPARE(list->item(1, 0)->checkState(), Qt::Unchecked);
            QCOMPARE(list->item(2, 0)->checkState(), Qt::Unchecked);
            click(window, "BitBtnSave");
            QCOMPARE(plainMessages().last(), QStringLiteral("新增名片 1 张。"));
        });
        review.exec();
        QCOMPARE(cardCount(), 1);
        QVERIFY(!keptPhoto().isNull()); // 随名片保存照片 is ticked as the user left it
        QCOMPARE(storedValue("BName"), QStringLiteral("王小明"));
        QCOMPARE(storedValue("theType"), QStringLiteral("客户"));
        QCOMPARE(storedValue("BSex"), QStringLiteral("男"));
        QCOMPARE(storedValue("DArea"), QStringLiteral("北京"));
    }

    // Several photos: one row each with the name and company read; the sure ones ticked and
    // saved at once, a card already stored reported; a row opened in the editor and saved.
    void severalPhotosInTheReviewList() {
        insertCard(m_program->sql(), "客户", m_cards[2].truth.value("BName"), "男");
        Messages::queueFileName(photoFile(0) + '\n' + photoFile(1) + '\n' + photoFile(2));
        insideNext<TfrmScanReview>([&](TfrmScanReview* review) {
            auto* list = control<QTableWidget>(review, "PhotoList");
            QCOMPARE(list->rowCount(), 3);
            for (int row = 0; row < 3; ++row) {
                QCOMPARE(list->item(row, 0)->text(), QFileInfo(photoFile(row)).fileName());
                QCOMPARE(list->item(row, 1)->text(), m_cards[size_t(row)].truth.value("BName"));
                QCOMPARE(list->item(row, 2)->text(), m_cards[size_t(row)].truth.value("DName"));
                list->item(row, 0)->setCheckState(row == 1 ? Qt::Unchecked : Qt::Checked);
            }
            click(review, "BitBtnSave");
            QCOMPARE(plainMessages().last(),
                     QStringLiteral("新增名片 1 张。\n名片已存在，没有保存：%1")
                         .arg(m_cards[2].truth.value("BName")));
            QCOMPARE(list->item(0, 3)->text(), QStringLiteral("已保存"));
            QCOMPARE(list->item(2, 3)->text(), QString());

            // Enter on a row opens it in the editor; saved there, the row says so.
            list->setFocus();
            list->selectRow(1);
            insideNext<TfrmD_D>([&](TfrmD_D* editor) {
                QCOMPARE(fieldBox(editor, "BName")->text(), m_cards[1].truth.value("BName"));
                click(editor, "BitBtn1");
            });
            QTest::keyClick(list, Qt::Key_Return);
            QCOMPARE(list->item(1, 3)->text(), QStringLiteral("已保存"));

            // 打开 on the card already stored: the editor refuses to save it twice.
            list->selectRow(2);
            insideNext<TfrmD_D>([&](TfrmD_D* editor) {
                click(editor, "BitBtn1");
                QVERIFY(editor->isVisible());
                QVERIFY(!editor->scanSaved());
            });
            click(review, "BitBtnOpen");
            QCOMPARE(list->item(2, 3)->text(), QString());
        });
        clickMainButton("SpeedButtonScan");
        QCOMPARE(cardCount(), 3);
    }

    // 取消 while the photos are read: nothing opens, nothing is stored.
    void cancelWhileReading() {
        bool cancelled = false;
        BackgroundTask::setTestHook(0, [&](int done) {
            QProgressDialog* dialog = BackgroundTask::dialog();
            if (done == 1 && dialog) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
                cancelled = true;
            }
        });
        Messages::queueFileName(photoFile(0) + '\n' + photoFile(1));
        QTest::keyClick(mainWindow(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(cancelled);
        QCOMPARE(windowsOf("TfrmD_D") + windowsOf("TfrmScanReview"), 0);
        QCOMPARE(errorsShown(), QString());
        QCOMPARE(cardCount(), 0);
    }

private:
    QString photoFile(int card) const {
        return m_dir.filePath(QStringLiteral("名片%1.png").arg(card));
    }
    int cardCount() { return m_program->sql().scalar("SELECT count(*) FROM D_B").toInt(); }
    QString storedValue(const char* column) {
        return m_program->sql().scalar(QStringLiteral("SELECT %1 FROM D_B ORDER BY ID DESC LIMIT 1")
                                           .arg(QLatin1String(column)));
    }

    // The photo the newest card kept; a null image when it kept none.
    QImage keptPhoto() {
        return QImage::fromData(QByteArray::fromBase64(
            m_program->sql()
                .scalar(QStringLiteral("SELECT Photo FROM D_Photo WHERE ID = "
                                       "(SELECT max(ID) FROM D_B)"))
                .toLatin1()));
    }

    std::unique_ptr<ProgramFixture> m_program;
    std::vector<SampleCard> m_cards;
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestScanWindows)
#include "tst_scanwindows.moc"
