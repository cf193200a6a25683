// Takes a screenshot of each window of the program, on a scratch copy of the delivered
// database filled with sample cards. Run on a (virtual) display by scripts/screenshots.sh.
// With "main-scale2" it takes the main window alone under that name (for a run at twice the
// scale).
//
//   orvane_screenshots <output folder> [main-scale2]

#include "app/startup.h"
#include "db/cardfields.h"
#include "db/connectionsettings.h"
#include "db/pgconnection.h"
#include "db/query.h"
#include "db/serverlogin.h"
#include "excel/sheetwriter.h"
#include "samplecards.h"
#include "testserver.h"
#include "testsupport.h"
#include "ui/common/datagrid.h"
#include "ui/common/messages.h"
#include "ui/common/widgets.h"
#include "ui/common/workprogress.h"
#include "ui/main/mainwindow.h"
#include "ui/scan/photoscan.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

QString outputFolder;
constexpr int HoldMs = 2000; // how long a box stays up after its shot

void shoot(const QString& name) {
    QApplication::processEvents();
    QThread::msleep(300);
    QApplication::processEvents();
    const QString path = outputFolder + QLatin1Char('/') + name + QStringLiteral(".png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout); // a shot from outside can follow at once
}

void fillSampleCards(DirectSql& sql) {
    struct Card {
        const char *type, *name, *sex, *mobile, *province, *city, *employer, *post;
    };
    const Card cards[] = {
        {"客户", "张伟", "男", "13800138000", "北京", "北京", "北京华联商贸有限公司", "采购经理"},
        {"客户", "王芳", "女", "13912345678", "上海", "上海", "上海东方电子有限公司", "总经理"},
        {"供应商", "李娜", "女", "13511112222", "广东", "广州", "广州恒通物流有限公司", "业务主管"},
        {"同事", "刘洋", "男", "13698765432", "浙江", "杭州", "Orvane软件", "工程师"},
        {"朋友", "陈静", "女", "13787654321", "江苏", "南京", "南京大学", "讲师"},
        {"合作伙伴", "杨磊", "男", "15011223344", "四川", "成都", "成都天府科技有限公司",
         "技术总监"},
        {"客户", "黄敏", "女", "15122334455", "湖北", "武汉", "武汉长江贸易有限公司", "财务"},
        {"同学", "赵强", "男", "15233445566", "山东", "济南", "济南第一中学", "教师"},
        {"家人", "周丽", "女", "15344556677", "福建", "厦门", "", ""},
        {"客户", "吴军", "男", "15855667788", "河南", "郑州", "郑州中原重工有限公司", "副总经理"},
        {"供应商", "徐勇", "男", "18666778899", "天津", "天津", "天津港务集团", "调度"},
        {"客户", "孙艳", "女", "18777889900", "重庆", "重庆", "重庆山城食品有限公司", "市场总监"},
        {"朋友", "马杰", "男", "18988990011", "陕西", "西安", "西安古城旅行社", "导游"},
        {"同事", "朱娟", "女", "13099001122", "浙江", "宁波", "Orvane软件", "产品经理"},
        {"客户", "胡涛", "男", "13100112233", "安徽", "合肥", "合肥新能源有限公司", "采购"},
        {"合作伙伴", "郭明", "男", "13211223344", "湖南", "长沙", "长沙湘江传媒有限公司", "编辑"},
        {"客户", "何超", "男", "13322334455", "江西", "南昌", "南昌赣江建材有限公司", "销售经理"},
        {"同学", "高秀英", "女", "13422334455", "辽宁", "沈阳", "沈阳机床厂", "会计"},
        {"客户", "林霞", "女", "13533445566", "广东", "深圳", "深圳前海金融有限公司", "客户经理"},
        {"供应商", "罗平", "男", "13644556677", "云南", "昆明", "昆明花卉市场", "老板"},
        {"客户", "梁志强", "男", "13755667788", "广西", "南宁", "南宁绿城物业", "主管"},
        {"朋友", "宋佳", "女", "13866778899", "黑龙江", "哈尔滨", "哈尔滨冰雪文化公司", "策划"},
        {"客户", "郑凯", "男", "13977889900", "河北", "石家庄", "石家庄药业集团", "区域经理"},
        {"其他", "谢婷", "女", "15088990011", "山西", "太原", "太原煤炭研究所", "研究员"},
        {"客户", "韩磊", "男", "15199001122", "吉林", "长春", "长春一汽配件厂", "质检"},
        {"同事", "唐敏", "女", "15200112233", "浙江", "杭州", "Orvane软件", "测试工程师"},
        {"客户", "冯刚", "男", "15311223344", "贵州", "贵阳", "贵阳大数据中心", "运维"},
        {"合作伙伴", "于晓燕", "女", "15822334455", "海南", "海口", "海口椰风酒店", "经理"},
        {"客户", "董建国", "男", "18633445566", "甘肃", "兰州", "兰州石化公司", "工程师"},
        {"供应商", "萧雨", "女", "18744556677", "台湾", "台北", "台北精密仪器", "业务代表"},
    };
    int day = 1;
    for (const Card& c : cards) {
        const QString id = insertCard(sql, c.type, c.name, c.sex,
                                      QStringLiteral("2008-%1-%2")
                                          .arg(1 + day % 3, 2, 10, QLatin1Char('0'))
                                          .arg(day % 28 + 1, 2, 10, QLatin1Char('0')),
                                      c.province);
        sql.exec(QStringLiteral("update D_B set BMob='%1', DCity='%2', DName='%3', DJob='%4', "
                                "BPho='010-6%5', BMail='contact%6@example.com' where ID=%7")
                     .arg(c.mobile, c.city, c.employer, c.post)
                     .arg(5550000 + day)
                     .arg(day)
                     .arg(id));
        ++day;
    }
    const QString first = QStringLiteral("1");
    insertVisit(sql, first, "2008-03-05", "上门", "拜访张总，洽谈第二季度的采购计划");
    insertVisit(sql, first, "2008-01-12", "电话", "电话确认样品已收到");
    insertVisit(sql, first, "2008-02-20", "吃饭", "与张总及其团队晚餐，关系良好");
    insertVisit(sql, first, "2007-12-28", "其它", "寄送新年贺卡和台历");
    // Next visits: four due by the sample's today (2008-03-07), one later; the first card's
    // on its latest visit above, the others' on a visit of their own.
    const char* const nextVisits[][5] = {
        {"1", "2008-03-05", "上门", "2008-03-06", "送第二季度报价单"},
        {"2", "2008-02-25", "电话", "2008-03-03", "确认合同条款"},
        {"3", "2008-02-28", "上门", "2008-03-07", "核对到货数量"},
        {"10", "2008-03-01", "吃饭", "2008-03-10", "介绍新产品"},
        {"12", "2008-02-15", "其它", "2008-02-29", "回访新品试吃反馈"},
    };
    for (const auto& visit : nextVisits) {
        if (QLatin1String(visit[0]) != QLatin1String("1")) {
            insertVisit(sql, visit[0], visit[1], visit[2], "约好下次再谈");
        }
        sql.exec(QStringLiteral("update DList set LNext='%1', LNextMemo='%2' where DID=%3 and "
                                "LDate='%4'")
                     .arg(QString::fromUtf8(visit[3]), QString::fromUtf8(visit[4]),
                          QString::fromUtf8(visit[0]), QString::fromUtf8(visit[1])));
    }
}

// A sheet of four rows: two new cards, one that repeats a sample card, one without a name.
QString writeReportSheet(const QTemporaryDir& folder) {
    SheetWriter sheet;
    int column = 1;
    for (const CardField& field : cardFields()) {
        sheet.setText(1, column++, field.caption);
    }
    const QStringList rows[] = {{"客户", "钱多多", "男"},
                                {"客户", "张伟", "男"},
                                {"朋友", "", "女"},
                                {"同事", "孔丽", "女"}};
    int row = 2;
    for (const QStringList& card : rows) {
        for (int c = 0; c < card.size(); ++c) {
            sheet.setText(row, c + 1, card[c]);
        }
        ++row;
    }
    const QString path = folder.filePath(QStringLiteral("report.xlsx"));
    sheet.save(path);
    return path;
}

// A sheet of many cards to import, for the import under way.
QString writeLongSheet(const QTemporaryDir& folder) {
    SheetWriter sheet;
    int column = 1;
    for (const CardField& field : cardFields()) {
        sheet.setText(1, column++, field.caption);
    }
    for (int row = 2; row <= 5001; ++row) {
        sheet.setText(row, 1, QStringLiteral("客户"));
        sheet.setText(row, 2, QStringLiteral("导入%1").arg(row - 1));
        sheet.setText(row, 3, row % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        sheet.setText(row, 5, QString::number(13900000000LL + row));
    }
    const QString path = folder.filePath(QStringLiteral("cards.xlsx"));
    sheet.save(path);
    return path;
}

// Runs action on the next modal window once it is up.
void inModal(std::function<void(QWidget*)> action) {
    QTimer::singleShot(500, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal) {
            action(modal);
        }
    });
}

// Runs action on the next message box once it is up, however long the work before it takes
// (up to half a minute).
void inMessageBox(std::function<void(QMessageBox*)> action, int triesLeft = 60) {
    QTimer::singleShot(500, [action, triesLeft] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            action(box);
        } else if (triesLeft > 0) {
            inMessageBox(action, triesLeft - 1);
        }
    });
}

// Runs action on the next modal window of a class once it is up, however long the reading
// before it takes (up to half a minute).
void inModalOf(const char* className, std::function<void(QDialog*)> action, int triesLeft = 60) {
    QTimer::singleShot(500, [className, action, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->inherits(className)) {
            action(static_cast<QDialog*>(modal));
        } else if (triesLeft > 0) {
            inModalOf(className, action, triesLeft - 1);
        }
    });
}

// Card photos as a phone takes them, of cards drawn as the scan's tests draw them.
QStringList writeCardPhotos(const QTemporaryDir& folder) {
    QStringList paths;
    const std::vector<SampleCard> cards = sampleCards(3, 20261211);
    for (size_t i = 0; i < cards.size(); ++i) {
        const cv::Mat photo = photographed(cards[i].image, quint32(i + 1));
        const QImage image(photo.data, photo.cols, photo.rows, int(photo.step),
                           QImage::Format_BGR888);
        paths << folder.filePath(QStringLiteral("名片%1.jpg").arg(i + 1));
        image.save(paths.last(), "JPEG", 90);
    }
    return paths;
}

void clickButton(QWidget* window, const char* name) {
    if (auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
        button->click();
    }
}

// Runs the steps one after another from the event loop, so modal windows can be shown
// and shot in between.
void runSteps(std::vector<std::function<void()>> steps) {
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [shared, next](size_t i) {
        if (i >= shared->size()) {
            return;
        }
        QTimer::singleShot(400, [shared, next, i] {
            (*shared)[i]();
            (*next)(i + 1);
        });
    };
    (*next)(0);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    prepareApplication(app);
    outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outputFolder);

    ProgramFixture program;              // scratch database, scripted message boxes
    QApplication::setFont(windowFont()); // the program's own font, which the fixture replaces
    fillSampleCards(program.sql());
    program.create();
    frmMain->move(0, 0);
    frmMain->show();

    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("main-scale2")) {
        runSteps({[] { shoot(QStringLiteral("main-scale2")); }, [] { QApplication::exit(0); }});
        const int result = QApplication::exec();
        program.stop();
        return result;
    }

    QTemporaryDir scratch;
    const QString longSheet = writeLongSheet(scratch);
    const QString reportSheet = writeReportSheet(scratch);
    const QStringList cardPhotos = writeCardPhotos(scratch);
    setScanModelFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../models"));
    const QString templatePath =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../名片导入模板.xlsx");
    runSteps({
        [] {
            const int name = frmMain->cardList->result()->columnIndex(QStringLiteral("姓名"));
            frmMain->DBGrid1->titleClick(name);
            frmMain->cardList->setRecNo(3);
            shoot(QStringLiteral("main"));
        },
        [] {
            // The menu bar with 名片 opened.
            auto* bar = frmMain->findChild<QMenuBar*>();
            bar->setActiveAction(bar->actions().first());
            shoot(QStringLiteral("menu-bar"));
            bar->actions().first()->menu()->close();
        },
        [] {
            // The editor on the first card, then the defaults window over it.
            frmMain->cardList->setSort(QString());
            frmMain->cardList->last();
            inModal([](QWidget* editor) {
                shoot(QStringLiteral("editor"));
                inModal([](QWidget* defaults) {
                    shoot(QStringLiteral("defaults"));
                    defaults->close();
                });
                clickButton(editor, "Button1");
                editor->close();
            });
            frmMain->changeCard();
        },
        [] {
            inModal([](QWidget* visits) {
                auto* grid = visits->findChild<DataGrid*>(QStringLiteral("DBGrid1"));
                grid->titleClick(grid->query()->result()->columnIndex(QStringLiteral("拜访日期")));
                shoot(QStringLiteral("visits"));
                visits->close();
            });
            frmMain->showVisits();
        },
        [] {
            inModal([](QWidget* due) {
                shoot(QStringLiteral("due"));
                due->close();
            });
            frmMain->showDueVisits();
        },
        [] {
            inModal([](QWidget* options) {
                shoot(QStringLiteral("export-options"));
                options->close();
            });
            frmMain->showExportOptions();
        },
        [templatePath] {
            inModal([templatePath](QWidget* import) {
                Messages::queueFileName(templatePath);
                clickButton(import, "Button1");
                shoot(QStringLiteral("import"));
                import->close();
            });
            frmMain->importCards();
        },
        [&longSheet] {
            // The import under way: shot once 1,200 rows are in, then cancelled.
            inModal([&longSheet](QWidget* import) {
                Messages::queueFileName(longSheet);
                clickButton(import, "Button1");
                WorkProgress::setTestHook(0, [](int done) {
                    if (done == 1200 && WorkProgress::dialog()) {
                        shoot(QStringLiteral("import-progress"));
                        WorkProgress::dialog()->cancel();
                    }
                });
                clickButton(import, "BitBtn1");
                WorkProgress::clearTestHook();
                import->close();
            });
            frmMain->importCards();
        },
        [] {
            // The delete question as the user meets it: Qt's own box, not the scripted one.
            // Each of the two boxes stays up a moment, long enough for a shot from outside.
            Messages::setScripted(false);
            inModal([](QWidget* question) {
                shoot(QStringLiteral("delete-question"));
                QTimer::singleShot(HoldMs, question, [question] {
                    qobject_cast<QMessageBox*>(question)->button(QMessageBox::No)->click();
                });
            });
            frmMain->deleteCard();
        },
        [&reportSheet] {
            // The import's report, as the user meets it, then the rows it skipped.
            inModal([&reportSheet](QWidget* import) {
                Messages::setScripted(true);
                Messages::queueFileName(reportSheet);
                clickButton(import, "Button1");
                Messages::setScripted(false);
                inModal([import](QWidget* report) {
                    shoot(QStringLiteral("import-report"));
                    QTimer::singleShot(HoldMs, report, [report, import] {
                        qobject_cast<QMessageBox*>(report)->button(QMessageBox::Ok)->click();
                        QTimer::singleShot(500, import, [import] {
                            shoot(QStringLiteral("import-skipped"));
                            import->close();
                        });
                    });
                });
                clickButton(import, "BitBtn1");
            });
            frmMain->importCards();
        },
        [] {
            // The import's file dialog.
            inModal([](QWidget* import) {
                inModal([](QWidget* dialog) {
                    shoot(QStringLiteral("import-file-dialog"));
                    QTimer::singleShot(HoldMs, dialog,
                                       [dialog] { qobject_cast<QDialog*>(dialog)->reject(); });
                });
                clickButton(import, "Button1");
                Messages::setScripted(true);
                import->close();
            });
            frmMain->importCards();
        },
        [] {
            // 查找 with a pinyin search: "cs" finds 长沙 by the reading chang of 长.
            inModal([](QWidget* find) {
                auto* box = find->findChild<QLineEdit*>(QStringLiteral("Edit1"));
                box->setText(QStringLiteral("cs"));
                shoot(QStringLiteral("find"));
                find->close();
            });
            frmMain->findCards();
        },
        [] {
            // 合并到服务器's report, on the test server when there is one (ORVANE_TEST_SERVER,
            // which scripts/screenshots.sh sets): two of the sample cards are there already.
            if (testServerConnectionString().isEmpty()) {
                return;
            }
            auto server = std::make_shared<ScratchServerDatabase>();
            PgConnection owner(server->connectionString());
            owner.execute(QStringLiteral("insert into D_B(theType,BName,BSex,theDel) values"
                                         "('客户','张伟','男','否'),('客户','王芳','女','否')"));
            inModal([server](QWidget* window) {
                const RegisterChoice choice = registerChoiceFrom(server->connectionString());
                window->findChild<QRadioButton*>(QStringLiteral("RadioServer"))->setChecked(true);
                window->findChild<QRadioButton*>(QStringLiteral("RadioPlain"))->setChecked(true);
                const auto fill = [window](const char* name, const QString& text) {
                    window->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
                };
                fill("EditHost", choice.host);
                fill("EditPort", choice.port);
                fill("EditDatabase", choice.database);
                fill("EditUser", choice.user);
                window->findChild<QCheckBox*>(QStringLiteral("CheckAttachVisits"))
                    ->setChecked(true);
                Messages::setScripted(false);
                inMessageBox([server, window](QMessageBox* report) {
                    shoot(QStringLiteral("merge-report"));
                    QTimer::singleShot(HoldMs, report, [report, window] {
                        report->button(QMessageBox::Ok)->click();
                        Messages::setScripted(true);
                        window->close();
                    });
                });
                clickButton(window, "BitBtnMergeTo");
            });
            frmMain->connectServer();
        },
        [cardPhotos] {
            // 扫描名片 with one photo: the editor filled, the photo beside it.
            inModalOf("TfrmD_D", [](QDialog* editor) {
                shoot(QStringLiteral("scan-editor"));
                editor->reject(); // nothing saved
            });
            Messages::queueFileName(cardPhotos.first());
            frmMain->scanCards();
        },
        [cardPhotos] {
            // 扫描名片 with several photos: the review list.
            inModalOf("TfrmScanReview", [](QDialog* review) {
                shoot(QStringLiteral("scan-review"));
                review->reject();
            });
            Messages::queueFileName(cardPhotos.join(u'\n'));
            frmMain->scanCards();
        },
        [] { QApplication::exit(0); },
    });
    const int result = QApplication::exec();
    program.stop();
    return result;
}
