/*
 * Builds the window where the user chooses between the local card file and a server, with the
 * server's address, login and encryption mode, and runs the commands that use that choice.
 * showChoice puts a stored choice into the controls, choice() reads it back, and
 * serverConnectionString turns it into a checked connection string. Each server command first asks
 * about unencrypted transport through plainTextAccepted, then builds the connection string and
 * does its work in a BackgroundTask. The work runs inside runCommand, so an EngineError ends the
 * command in an error box and the window stays open. followChoice keeps the enabled controls in
 * line with the radio buttons.
 */
#include "ui/connection/connectionwindow.h"

#include "db/conninfo.h"
#include "db/engineerror.h"
#include "db/pgconnection.h"
#include "db/registercopy.h"
#include "db/registermerge.h"
#include "db/sqlcipherconnection.h"
#include "ui/common/backgroundtask.h"
#include "ui/common/messages.h"
#include "ui/common/widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Each edit sits at x 112, 249 wide and 22 high, with its label at x 40 as its buddy; top sets the
// row.
QLineEdit* placeEdit(QGroupBox* group, const QString& name, const QString& label, int top) {
    auto* edit = new QLineEdit(group);
    edit->setObjectName(name);
    edit->setGeometry(112, top, 249, 22);
    placeBuddyLabel(group, label, 40, edit);
    return edit;
}

QPushButton* placeWideButton(QWidget* parent, const QString& name, const QString& caption, int left,
                             int top) {
    QPushButton* button = placeButton(parent, name, caption, left, top);
    // The button only grows to fit its caption and never gets narrower than placeButton made it.
    button->resize(qMax(button->width(), button->sizeHint().width()), button->height());
    return button;
}
} // namespace

TfrmConnect::TfrmConnect(QWidget* owner, const QString& localFile)
    : ModalWindow(owner, QStringLiteral("frmConnect"), 420, 540), m_localFile(localFile) {
    setWindowTitle(QStringLiteral("连接服务器"));
    buildServerGroup();
    buildEncryptionGroup();
    buildButtons();
    // Called after every control exists, because showChoice and its followChoice touch both groups
    // and the buttons.
    showChoice(loadRegisterChoice());
    keepControlsShown();
}

void TfrmConnect::buildServerGroup() {
    GroupBox1 = placeGroup(this, QStringLiteral("名片保存在"), 16, 8, 377, 265);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // RadioLocal and RadioServer share GroupBox1 as their parent, so they exclude each other but
    // not the three encryption radios in GroupBoxTls.
    RadioLocal = new QRadioButton(QStringLiteral("本机文件"), GroupBox1);
    RadioLocal->setObjectName(QStringLiteral("RadioLocal"));
    RadioLocal->move(16, 22);
    RadioLocal->adjustSize();
    RadioServer = new QRadioButton(QStringLiteral("服务器"), GroupBox1);
    RadioServer->setObjectName(QStringLiteral("RadioServer"));
    RadioServer->move(16, 48);
    RadioServer->adjustSize();
    EditHost = placeEdit(GroupBox1, QStringLiteral("EditHost"), QStringLiteral("主机："), 76);
    EditPort = placeEdit(GroupBox1, QStringLiteral("EditPort"), QStringLiteral("端口："), 106);
    EditPort->setPlaceholderText(QStringLiteral("5432"));
    EditDatabase =
        placeEdit(GroupBox1, QStringLiteral("EditDatabase"), QStringLiteral("数据库："), 136);
    EditUser = placeEdit(GroupBox1, QStringLiteral("EditUser"), QStringLiteral("用户："), 166);
    EditPassword =
        placeEdit(GroupBox1, QStringLiteral("EditPassword"), QStringLiteral("密码："), 196);
    EditPassword->setEchoMode(QLineEdit::Password);
    CheckRemember = new QCheckBox(QStringLiteral("记住密码"), GroupBox1);
    CheckRemember->setObjectName(QStringLiteral("CheckRemember"));
    CheckRemember->move(112, 228);
    CheckRemember->adjustSize();
    // Only RadioServer is connected. It emits toggled both when checked and when unchecked, so a
    // switch either way reaches followChoice.
    connect(RadioServer, &QRadioButton::toggled, this, &TfrmConnect::followChoice);
}

void TfrmConnect::buildEncryptionGroup() {
    GroupBoxTls = placeGroup(this, QStringLiteral("加密连接"), 16, 280, 377, 112);
    GroupBoxTls->setObjectName(QStringLiteral("GroupBoxTls"));
    const auto placeRadio = [this](const QString& name, const QString& caption, int left) {
        auto* radio = new QRadioButton(caption, GroupBoxTls);
        radio->setObjectName(name);
        radio->move(left, 22);
        radio->adjustSize();
        return radio;
    };
    RadioVerify = placeRadio(QStringLiteral("RadioVerify"), QStringLiteral("验证服务器证书"), 16);
    RadioEncrypt = placeRadio(QStringLiteral("RadioEncrypt"), QStringLiteral("只加密"), 160);
    RadioPlain = placeRadio(QStringLiteral("RadioPlain"), QStringLiteral("不加密"), 260);
    EditRootFile = new QLineEdit(GroupBoxTls);
    EditRootFile->setObjectName(QStringLiteral("EditRootFile"));
    EditRootFile->setGeometry(112, 52, 170, 22);
    EditRootFile->setPlaceholderText(QStringLiteral("空：系统的根证书"));
    placeBuddyLabel(GroupBoxTls, QStringLiteral("根证书："), 40, EditRootFile);
    BitBtnRootFile = placeWideButton(GroupBoxTls, QStringLiteral("BitBtnRootFile"),
                                     QStringLiteral("浏览…"), 290, 50);
    connect(BitBtnRootFile, &QPushButton::clicked, this, &TfrmConnect::rootFileClick);
    // Only RadioVerify is watched, because the root file controls depend on it alone.
    connect(RadioVerify, &QRadioButton::toggled, this, &TfrmConnect::followChoice);
}

void TfrmConnect::buildButtons() {
    BitBtnTest =
        placeWideButton(this, QStringLiteral("BitBtnTest"), QStringLiteral("测试连接"), 16, 404);
    BitBtnCopyTo = placeWideButton(this, QStringLiteral("BitBtnCopyTo"),
                                   QStringLiteral("复制到服务器"), 120, 404);
    BitBtnCopyFrom = placeWideButton(this, QStringLiteral("BitBtnCopyFrom"),
                                     QStringLiteral("复制到本机文件"), 248, 404);
    BitBtnMergeTo = placeWideButton(this, QStringLiteral("BitBtnMergeTo"),
                                    QStringLiteral("合并到服务器"), 120, 436);
    CheckAttachVisits =
        new QCheckBox(QStringLiteral("合并时，服务器上已有的名片并入本机名片的拜访记录"), this);
    CheckAttachVisits->setObjectName(QStringLiteral("CheckAttachVisits"));
    CheckAttachVisits->move(16, 470);
    CheckAttachVisits->adjustSize();
    BitBtnOk = placeWideButton(this, QStringLiteral("BitBtnOk"), QStringLiteral("确定"), 224, 500);
    BitBtnCancel =
        placeWideButton(this, QStringLiteral("BitBtnCancel"), QStringLiteral("取消"), 318, 500);
    connect(BitBtnTest, &QPushButton::clicked, this, &TfrmConnect::testClick);
    connect(BitBtnCopyTo, &QPushButton::clicked, this, &TfrmConnect::copyToClick);
    connect(BitBtnCopyFrom, &QPushButton::clicked, this, &TfrmConnect::copyFromClick);
    connect(BitBtnMergeTo, &QPushButton::clicked, this, &TfrmConnect::mergeToClick);
    connect(BitBtnOk, &QPushButton::clicked, this, &TfrmConnect::okClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmConnect::showChoice(const RegisterChoice& choice) {
    (choice.onServer ? RadioServer : RadioLocal)->setChecked(true);
    EditHost->setText(choice.host);
    EditPort->setText(choice.port);
    EditDatabase->setText(choice.database);
    EditUser->setText(choice.user);
    // The box is ticked only for a server choice whose password is remembered.
    CheckRemember->setChecked(choice.onServer && passwordRemembered(choice));
    // The stored options are copied with sslmode and sslrootcert taken out. choice() writes those
    // two back from the radios, and every other option passes through unchanged.
    m_otherOptions = choice.options;
    const QString mode = m_otherOptions.take(QStringLiteral("sslmode"));
    const QString root = m_otherOptions.take(QStringLiteral("sslrootcert"));
    // "disable" selects no encryption. An empty mode, or any mode starting with "verify" such as
    // "verify-ca", selects verification, and any other mode, such as "require", selects encryption
    // only. Only verification keeps the stored root file.
    if (mode == u"disable") {
        RadioPlain->setChecked(true);
    } else if (mode.isEmpty() || mode.startsWith(QStringLiteral("verify"))) {
        RadioVerify->setChecked(true);
        // The system's root certificates show as an empty box, which the placeholder reads as the
        // system roots; choice() turns an empty box back into them.
        EditRootFile->setText(root == systemRootCertificates() ? QString() : root);
    } else {
        RadioEncrypt->setChecked(true);
    }
    // Called directly, because setChecked emits no toggled when the radio was already checked.
    followChoice();
}

void TfrmConnect::followChoice() {
    const bool server = RadioServer->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{
             EditHost, EditPort, EditDatabase, EditUser, EditPassword, CheckRemember, GroupBoxTls,
             BitBtnTest, BitBtnCopyTo, BitBtnCopyFrom, BitBtnMergeTo, CheckAttachVisits}) {
        control->setEnabled(server);
    }
    // While the local file is chosen the whole TLS group is disabled, so these controls stay
    // unusable whatever RadioVerify says.
    EditRootFile->setEnabled(RadioVerify->isChecked());
    BitBtnRootFile->setEnabled(RadioVerify->isChecked());
}

void TfrmConnect::rootFileClick() {
    const QString file = Messages::openFileName(this, QStringLiteral("选择根证书"),
                                                QStringLiteral("证书 (*.crt *.pem);;所有文件 (*)"));
    if (!file.isEmpty()) {
        // Stored with the platform's separators, as the user sees paths.
        EditRootFile->setText(QDir::toNativeSeparators(file));
    }
}

RegisterChoice TfrmConnect::choice() const {
    RegisterChoice choice;
    choice.onServer = RadioServer->isChecked();
    choice.host = EditHost->text().trimmed();
    choice.port = EditPort->text().trimmed();
    choice.database = EditDatabase->text().trimmed();
    choice.user = EditUser->text().trimmed();
    choice.options = m_otherOptions;
    // The mode is always written from the radios, so a stored "verify-ca" comes back as
    // "verify-full" and a stored "prefer" as "require".
    if (RadioVerify->isChecked()) {
        const QString root = EditRootFile->text().trimmed();
        choice.options.insert(QStringLiteral("sslmode"), QStringLiteral("verify-full"));
        choice.options.insert(QStringLiteral("sslrootcert"),
                              root.isEmpty() ? systemRootCertificates() : root);
    } else {
        choice.options.insert(QStringLiteral("sslmode"), RadioEncrypt->isChecked()
                                                             ? QStringLiteral("require")
                                                             : QStringLiteral("disable"));
    }
    return choice;
}

QString TfrmConnect::serverConnectionString() const {
    const RegisterChoice server = choice();
    // Checked in the order the user meets the fields; the first gap throws, and runCommand shows
    // the message.
    if (server.host.isEmpty()) {
        throw EngineError(QStringLiteral("请填写服务器的主机名或地址"));
    }
    bool isNumber = false;
    const int port = server.port.toInt(&isNumber);
    // An empty port is allowed and left to the connection string; "0", "70000" or "54a" are
    // refused.
    if (!server.port.isEmpty() && (!isNumber || port < 1 || port > 65535)) {
        throw EngineError(QStringLiteral("端口应为 1 到 65535 之间的数字"));
    }
    if (server.database.isEmpty() || server.user.isEmpty()) {
        throw EngineError(QStringLiteral("请填写数据库和用户"));
    }
    const QString root = server.options.value(QStringLiteral("sslrootcert"));
    // With verification on, the root file must exist, and that includes the system file used when
    // the box is empty.
    if (RadioVerify->isChecked() && !QFileInfo(root).isFile()) {
        throw EngineError(
            QStringLiteral("找不到根证书文件 %1").arg(QDir::toNativeSeparators(root)));
    }
    // The password goes only into this string and never into the choice.
    return server.connectionString(EditPassword->text());
}

void TfrmConnect::checkServer(const QString& connectionString) {
    // A server that does not answer is given up after the connection's own time limit; the
    // window keeps painting meanwhile.
    ServerProbe probe;
    // probe is filled on the worker thread and read only after run() returns.
    BackgroundTask::run(this, QStringLiteral("正在连接服务器"),
                        [&](TaskProgress&) { probe = probeServer(connectionString); });
    if (probe.connected) {
        return;
    }
    const QString name = PgConnection(connectionString).registerName();
    // A missing password gets its own message, so the user knows to fill in that box.
    if (probe.needsPassword) {
        throw EngineError(
            QStringLiteral("连接%1需要密码，请填写密码（%2）").arg(name, probe.reason));
    }
    throw EngineError(QStringLiteral("无法连接%1（%2）").arg(name, probe.reason));
}

bool TfrmConnect::plainTextAccepted() {
    const RegisterChoice server = choice();
    const auto values = conninfoValues(server.connectionString());
    // The question comes only for no encryption to a host that conninfoIsLocal does not call
    // local. A string that conninfoValues cannot read passes here and is left to the checks that
    // follow. The string is built without the password.
    if (!RadioPlain->isChecked() || !values || conninfoIsLocal(*values)) {
        return true;
    }
    // The default answer is No.
    return Messages::confirm(
        this,
        QStringLiteral("不加密时，名片和登录信息在网络上以明文传输，网络上的其他人可以看到和篡改，"
                       "服务器也无法证明它的身份。不加密只适合连接本机的服务器。"
                       "仍然不加密连接 %1 吗？")
            .arg(server.host),
        QStringLiteral("不加密连接"), false);
}

void TfrmConnect::testClick() {
    runCommand(this, [this] {
        // A refusal ends the command quietly, before any field is checked.
        if (!plainTextAccepted()) {
            return;
        }
        const QString server = serverConnectionString();
        checkServer(server);
        Messages::info(this,
                       QStringLiteral("连接成功：%1").arg(PgConnection(server).registerName()));
    });
}

void TfrmConnect::okClick() {
    runCommand(this, [this] {
        const RegisterChoice chosen = choice();
        QString connection;
        // A local choice skips every server step and emits an empty connection string.
        if (chosen.onServer && !plainTextAccepted()) {
            return;
        }
        if (chosen.onServer) {
            connection = serverConnectionString();
            // The choice is saved, and the password remembered, only after the server has
            // answered; anything thrown before that leaves the stored choice as it was.
            checkServer(connection);
            // A ticked box with an empty password keeps whatever password was stored, and an
            // unticked box forgets it.
            if (CheckRemember->isChecked() && !EditPassword->text().isEmpty()) {
                rememberPassword(chosen, EditPassword->text());
            } else if (!CheckRemember->isChecked()) {
                forgetPassword(chosen);
            }
        }
        saveRegisterChoice(chosen);
        emit registerChosen(connection);
        close();
    });
}

void TfrmConnect::copyToClick() {
    runCommand(this, [this] {
        if (!plainTextAccepted()) {
            return;
        }
        PgConnection server(serverConnectionString());
        SqlCipherConnection file;
        file.setConnectionString(cardFileConnectionString(m_localFile));
        CopiedRows rows;
        // One transaction on the server: 取消 stops the statement under way, and nothing is
        // copied.
        BackgroundTask::run(
            this, QStringLiteral("正在复制到服务器"),
            [&](TaskProgress&) { rows = copyFileToServer(file, server); },
            [&] {
                // Both connections are cancelled, because the copy reads the file and writes to
                // the server.
                server.cancel();
                file.cancel();
            });
        Messages::info(this, QStringLiteral("已把本机文件复制到%1：%2")
                                 .arg(server.registerName(), describeCopiedRows(rows)));
    });
}

void TfrmConnect::copyFromClick() {
    runCommand(this, [this] {
        if (!plainTextAccepted()) {
            return;
        }
        PgConnection server(serverConnectionString());
        CopiedRows rows;
        // Only the server is cancelled here, because the local file is handled inside
        // copyServerToFile.
        BackgroundTask::run(
            this, QStringLiteral("正在复制到本机文件"),
            [&](TaskProgress&) { rows = copyServerToFile(server, m_localFile); },
            [&] { server.cancel(); });
        Messages::info(this, QStringLiteral("已把%1复制到本机文件 %2：%3")
                                 .arg(server.registerName(), QDir::toNativeSeparators(m_localFile),
                                      describeCopiedRows(rows)));
        // Emitted only after the copy returns; an error thrown earlier ends the command without
        // it.
        emit cardsChanged();
    });
}

void TfrmConnect::mergeToClick() {
    runCommand(this, [this] {
        if (!plainTextAccepted()) {
            return;
        }
        PgConnection server(serverConnectionString());
        SqlCipherConnection file;
        file.setConnectionString(cardFileConnectionString(m_localFile));
        const TwinCards twins =
            CheckAttachVisits->isChecked() ? TwinCards::AttachVisits : TwinCards::Skip;
        // Shared with the worker: the cancel handler sets it for mergeFileIntoServer and also
        // cancels the server's statement under way.
        std::atomic<bool> cancelled{false};
        MergeReport report;
        BackgroundTask::run(
            this, QStringLiteral("正在合并到服务器"),
            [&](TaskProgress& progress) {
                report = mergeFileIntoServer(
                    file, server, twins, cancelled, [&](qint64 done, qint64 total) {
                        // The stage starts with the first card reported, sized by total, and each
                        // later report moves it to done.
                        if (done == 1) {
                            progress.beginStage(QStringLiteral("合并名片"), int(total));
                        }
                        progress.advance(int(done));
                    });
            },
            [&] {
                cancelled = true;
                server.cancel();
            });
        // Passed to describeMerge as its limit.
        constexpr qsizetype Listed = 20;
        Messages::info(this, QStringLiteral("已把本机文件合并到%1：%2")
                                 .arg(server.registerName(), describeMerge(report, Listed)));
        // Emitted only when the merge returned without throwing.
        emit cardsChanged();
    });
}
