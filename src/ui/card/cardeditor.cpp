#include "ui/card/cardeditor.h"

#include "db/cardstore.h"
#include "db/clock.h"
#include "db/registerupgrade.h"
#include "ui/card/cardversions.h"
#include "ui/card/defaultswindow.h"
#include "ui/common/bannerpane.h"
#include "ui/common/gbklineedit.h"
#include "ui/common/lookupcombo.h"
#include "ui/common/messages.h"
#include "ui/common/storewait.h"
#include "ui/common/widgets.h"
#include "ui/scan/photopanel.h"

#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QPushButton>
#include <array>

namespace {
// The grid inside a frame: four columns 200 pixels apart, rows 24 pixels apart; a control
// spans one, two or four columns.
constexpr int GridColumns = 4;
int gridLeft(int column) {
    return 72 + 200 * column;
}
int labelLeft(int column) {
    return 8 + 200 * column;
}
int gridTop(int row) {
    return 20 + 24 * row;
}
int gridWidth(int span) {
    return 121 + 200 * (span - 1);
}
int frameHeight(int rows) {
    return 29 + 24 * rows;
}
constexpr int FrameGap = 7;
constexpr int FirstFrameTop = 128;
// Beside a card read from a photo, right of the frames: the photo panel, as wide as the screen
// allows up to its width. The fields keep their places: on a small screen the panel narrows,
// down to its smallest width.
constexpr int PhotoPanelGap = 12;
constexpr int PhotoPanelWidth = 360;
constexpr int PhotoPanelMinWidth = 100;

// The marks of a field read from a photo: tinted, and where the reading is unsure, framed in
// orange and saying 需要检查.
void markReadFromPhoto(QWidget* control, bool uncertain) {
    const QString colours = uncertain ? QStringLiteral("background-color: #ffe0c2; "
                                                       "border: 2px solid #e8590c;")
                                      : QStringLiteral("background-color: #fff6cc;");
    control->setStyleSheet(QStringLiteral("%1 { %2 }")
                               .arg(QLatin1String(control->metaObject()->className()), colours));
    const QString note =
        uncertain ? QStringLiteral("从照片读取，需要检查") : QStringLiteral("从照片读取");
    control->setToolTip(note);
    control->setAccessibleDescription(note);
}

// Text put into a box by the program as typing would: cut to the box's limit.
void putText(GbkLineEdit* edit, const QString& text) {
    edit->setText(edit->maxBytes() > 0 ? gbkPrefix(text, edit->maxBytes()) : text);
    edit->setCursorPosition(0);
}

// How many grid columns a field's control spans: a long text the whole row, a company name
// or an address two columns, anything else one.
int columnSpan(const CardField& field) {
    static const QStringList wide{QStringLiteral("DName"), QStringLiteral("DAdd"),
                                  QStringLiteral("FAdd")};
    return field.maxBytes >= 200 ? GridColumns : wide.contains(field.column) ? 2 : 1;
}

// The label of a field's box: its caption, a two-character one spaced out to the width of
// four, except where the editor has always said it otherwise.
QString editorLabel(const CardField& field) {
    static const QHash<QString, QString> own{
        {QStringLiteral("BQQ"), QStringLiteral("QQ   号码")},
        {QStringLiteral("BMSN"), QStringLiteral("MSN 号码")},
        {QStringLiteral("DFax"), QStringLiteral("传        真")}};
    const QString& caption = field.caption;
    const QString label = own.contains(field.column) ? own.value(field.column)
                          : caption.size() == 2
                              ? caption.front() + QStringLiteral("        ") + caption.back()
                              : caption;
    return label + QStringLiteral("：");
}

} // namespace

// The control names the editor has always given (tests and assistive tools find the boxes by
// them): the drop-downs DBLookupComboBox1… in the table's order, the edit boxes of each frame
// EditB1…, EditD1…, EditF1…; a field added since is named after its column.
QString editorControlName(const CardField& field) {
    const QString kind =
        field.isLookup() ? QStringLiteral("DBLookupComboBox") : QStringLiteral("Edit");
    if (field.sinceVersion > FirstRegisterVersion) {
        return kind + field.column;
    }
    int number = 0;
    for (const CardField& earlier : cardFields()) {
        const bool sameKind = earlier.isLookup() == field.isLookup() &&
                              (field.isLookup() || earlier.section == field.section);
        if (sameKind && earlier.sinceVersion == FirstRegisterVersion) {
            ++number;
        }
        if (&earlier == &field) {
            break;
        }
    }
    return field.isLookup() ? kind + QString::number(number)
                            : kind + field.column.front() + QString::number(number);
}

TfrmD_D::TfrmD_D(QWidget* owner, CardStore& store, LookupLists& lookups, qint64 cardId)
    : CardDialog(owner, store, lookups, QStringLiteral("frmD_D"), 860, 540), m_cardId(cardId) {
    setWindowTitle(isNewMode() ? QStringLiteral("新增 名片") : QStringLiteral("修改 名片"));
    WebBrowser1 = BannerPane::acrossTop(this); // only the banner follows the window's width

    const int buttonsTop = placeFields();

    defaultsButton = new QPushButton(QStringLiteral("设置默认项"), m_groups.front());
    defaultsButton->setObjectName(QStringLiteral("Button1"));
    defaultsButton->setGeometry(gridLeft(1), gridTop(0), gridWidth(1), 22);
    defaultsButton->setAutoDefault(false);
    connect(defaultsButton, &QPushButton::clicked, this, &TfrmD_D::showDefaults);

    typeBox = fieldControl<LookupCombo>("theType");
    sexBox = fieldControl<LookupCombo>("BSex");
    provinceBox = fieldControl<LookupCombo>("DArea");
    nameBox = fieldControl<GbkLineEdit>("BName");

    saveButton = placeSaveButton(this, 620, buttonsTop);
    exitButton = placeExitButton(this, QStringLiteral("BitBtn2"), 732, buttonsTop);
    setOuterSize(this, 860, buttonsTop + 80);
    connect(saveButton, &QPushButton::clicked, this, &TfrmD_D::save);

    keepControlsShown(WebBrowser1);
    WebBrowser1->navigate(BannerPane::Page::Child);
    m_openFailed = !runCommand(this, [this] { bindLookups(); });
    askToSaveOnClose(
        QStringLiteral("名片已修改，要保存吗？"), [this] { return shownInput(); },
        [this] { return saveCard(); });
}

// The three frames, one below the other, each holding the fields of its part of the card in
// the table's order: a control goes on along the row, or to the next row where it does not
// fit. The category's row keeps the rest for the defaults button. Returns where the buttons
// below the frames stand.
int TfrmD_D::placeFields() {
    const std::array<std::pair<CardSection, QString>, 3> sections{
        {{CardSection::Basic, QStringLiteral("基本信息")},
         {CardSection::Work, QStringLiteral("工作信息")},
         {CardSection::Family, QStringLiteral("家庭信息")}}};
    int top = FirstFrameTop;
    int number = 0;
    for (const auto& [section, title] : sections) {
        auto* group = placeGroup(this, title, 16, top, 809, 0);
        group->setObjectName(QStringLiteral("GroupBox%1").arg(++number));
        const int rows = placeSection(group, section);
        group->resize(group->width(), frameHeight(rows));
        m_groups.append(group);
        top += frameHeight(rows) + FrameGap;
    }
    return top + 4;
}

// Places the controls of one part of the card in its frame; returns the rows they take.
int TfrmD_D::placeSection(QGroupBox* group, CardSection section) {
    int row = 0;
    int column = 0;
    for (const CardField& field : cardFields()) {
        if (field.section != section) {
            continue;
        }
        const int span = columnSpan(field);
        if (column + span > GridColumns) {
            ++row;
            column = 0;
        }
        QWidget* control = nullptr;
        if (field.isLookup()) {
            control = new LookupCombo(group);
        } else {
            auto* edit = new GbkLineEdit(group);
            edit->setMaxBytes(field.maxBytes);
            control = edit;
        }
        control->setObjectName(editorControlName(field));
        control->setGeometry(gridLeft(column), gridTop(row), gridWidth(span), 22);
        placeBuddyLabel(group, editorLabel(field), labelLeft(column), control);
        m_card.append({field.column, control});
        column = field.column == u"theType" ? GridColumns : column + span;
    }
    return row + 1;
}

template <typename Control> Control* TfrmD_D::fieldControl(const char* column) const {
    for (const auto& [name, control] : m_card) {
        if (name == QLatin1String(column)) {
            return static_cast<Control*>(control);
        }
    }
    Q_UNREACHABLE();
}

void TfrmD_D::showEvent(QShowEvent* event) {
    CardDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        prepareCard();
    }
}

void TfrmD_D::prepareCard() {
    const auto prepare = [this] {
        if (isNewMode()) {
            blankCard();
        } else {
            loadCard();
        }
    };
    if (!m_openFailed) {
        runCommand(this, prepare);
    } else {
        // Opening the window is one action, and its failure has been shown once already: what
        // can still be read is shown, a further failure of the same opening is not.
        try {
            prepare();
        } catch (const EngineError&) {
        }
    }
    markInputSaved();
    if (m_scan) {
        fillFromScan(); // unsaved input: closing asks whether to save it
    }
}

void TfrmD_D::showScan(const ScannedPhoto& scan) {
    m_scan = scan;
    showPhotoPanel(new PhotoPanel(this, scan));
    connect(m_photoPanel, &PhotoPanel::lineChosen, this, &TfrmD_D::putIntoLastField);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (const auto& [column, control] : std::as_const(m_card)) {
            if (control == now) {
                m_lastField = now;
            }
        }
    });
}

void TfrmD_D::showPhotoPanel(PhotoPanel* panel) {
    m_photoPanel = panel;
    placePhotoPanel(PhotoPanelMinWidth);
    keepControlsShown(WebBrowser1); // the smallest window now holds the panel too
    const int wanted = m_photoPanel->x() + PhotoPanelWidth + FrameGap;
    resize(qBound(minimumWidth(), wanted, roomOnScreen(this).width()),
           qMax(height(), minimumHeight()));
    centreOver(this, parentWidget());
}

void TfrmD_D::placePhotoPanel(int width) {
    const QRect frames = m_groups.front()->geometry();
    m_photoPanel->setGeometry(frames.right() + PhotoPanelGap, frames.top(), width,
                              saveButton->geometry().bottom() - frames.top());
}

void TfrmD_D::fillFromScan() {
    for (const auto& [column, control] : std::as_const(m_card)) {
        const QString value = m_scan->fields.value(column);
        if (value.isEmpty()) {
            continue;
        }
        if (auto* combo = qobject_cast<LookupCombo*>(control)) {
            combo->setStoredValue(value);
        } else {
            putText(static_cast<GbkLineEdit*>(control), value);
        }
        markReadFromPhoto(control, m_scan->uncertain.contains(column));
    }
}

// A line of the photo into the field last focused (the name when none was), in its place.
void TfrmD_D::putIntoLastField(const QString& line) {
    QWidget* field = m_lastField ? m_lastField.data() : nameBox;
    if (auto* combo = qobject_cast<LookupCombo*>(field)) {
        combo->setStoredValue(line);
    } else {
        putText(static_cast<GbkLineEdit*>(field), line);
    }
    field->setFocus();
}

void TfrmD_D::resizeEvent(QResizeEvent* event) {
    CardDialog::resizeEvent(event);
    if (m_photoPanel) {
        placePhotoPanel(qMax(PhotoPanelMinWidth, width() - m_photoPanel->x() - FrameGap));
    }
}

void TfrmD_D::blankCard() {
    selectStoredDefaults();
    for (const auto& [column, control] : std::as_const(m_card)) {
        if (auto* edit = qobject_cast<GbkLineEdit*>(control)) {
            edit->clear();
        }
    }
    nameBox->setFocus();
}

void TfrmD_D::loadCard() {
    QByteArray kept; // the photo the card kept, read in the same wait
    m_opened = waitForStore(this, m_store, [this, &kept] {
        std::optional<StoredCard> card = m_store.card(m_cardId);
        if (card) {
            kept = m_store.photo(m_cardId);
        }
        return card;
    });
    if (!m_opened) {
        blankCard();
        return;
    }
    for (const auto& [column, control] : std::as_const(m_card)) {
        const QString value = m_opened->values.value(column);
        if (auto* combo = qobject_cast<LookupCombo*>(control)) {
            combo->setStoredValue(value); // kept even when the list no longer holds it
        } else {
            auto* edit = static_cast<GbkLineEdit*>(control);
            edit->setText(value);
            edit->setCursorPosition(0); // a long value shows its start
        }
    }
    const QImage photo = QImage::fromData(kept);
    if (!photo.isNull() && !m_photoPanel) {
        showPhotoPanel(new PhotoPanel(this, photo));
        m_photoPanel->show();
    }
}

QStringList TfrmD_D::shownInput() const {
    QStringList input;
    for (const auto& [column, control] : m_card) {
        if (auto* combo = qobject_cast<LookupCombo*>(control)) {
            input << combo->shownText();
        } else {
            input << static_cast<GbkLineEdit*>(control)->text();
        }
    }
    return input;
}

CardValues TfrmD_D::cardValues() const {
    CardValues values;
    for (const auto& [column, control] : m_card) {
        if (auto* combo = qobject_cast<LookupCombo*>(control)) {
            values.insert(column, combo->shownText());
        } else {
            values.insert(column, static_cast<GbkLineEdit*>(control)->text());
        }
    }
    return values;
}

void TfrmD_D::save() {
    if (saveCard() && (!isNewMode() || m_scan)) {
        close();
    }
}

bool TfrmD_D::saveCard() {
    bool saved = false;
    runCommand(this, [this, &saved] {
        if (nameBox->text().isEmpty()) {
            refuse(QStringLiteral("姓名 不能为空！"));
            return;
        }
        saved = isNewMode() ? saveNewCard(cardValues()) : saveChangedCard(cardValues());
    });
    return saved;
}

void TfrmD_D::refuse(const QString& message) {
    Messages::info(this, message);
    nameBox->setFocus();
}

bool TfrmD_D::saveNewCard(const CardValues& values) {
    const QString today = dateText(Clock::today());
    const bool keepPhoto = m_scan && m_photoPanel->keepsPhoto();
    const CardStore::Inserted inserted = waitForStore(this, m_store, [&] {
        return m_store.insertCard(values, today,
                                  keepPhoto ? keptPhotoJpeg(m_scan->photo) : QByteArray());
    });
    if (inserted.outcome == WriteOutcome::Duplicate) {
        refuse(duplicateCardMessage(values));
        return false;
    }
    Messages::info(this, QStringLiteral("恭喜！恭喜！名片 新增 保存成功！"));
    m_scanSaved = m_scan.has_value();
    blankCard();
    markInputSaved();
    return true;
}

// The card may have gone since it was loaded (or was never found, and a blank card stands in
// its place), or may have been deleted: the change is then refused rather than reported as
// saved. A card saved by someone else meanwhile is not overwritten, and the boxes keep what
// the user typed. Nor may a change make the card the same as another live card.
bool TfrmD_D::saveChangedCard(const CardValues& values) {
    const WriteOutcome outcome =
        m_opened
            ? waitForStore(this, m_store, [&] { return m_store.updateCard(*m_opened, values); })
            : WriteOutcome::Gone;
    switch (outcome) {
    case WriteOutcome::Gone:
        refuse(QStringLiteral("该名片已不存在或已被删除，修改没有保存！"));
        return false;
    case WriteOutcome::Changed:
        showSavedMeanwhile(values);
        return false;
    case WriteOutcome::Duplicate:
        refuse(duplicateCardMessage(values));
        return false;
    case WriteOutcome::Done:
        break;
    }
    Messages::info(this, QStringLiteral("恭喜！恭喜！名片 修改 保存成功！"));
    markInputSaved();
    return true;
}

void TfrmD_D::showSavedMeanwhile(const CardValues& typed) {
    const std::optional<CardStore::LastSave> last = m_store.lastSave(m_opened->id);
    const QString when =
        last ? last->at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    const QString savedBy = last ? last->by + u' ' + when : QString();
    const QString who = last ? QStringLiteral(" %1 于 %2 ").arg(last->by, when)
                             : QStringLiteral("其他用户（或其他程序）");
    const bool compare = Messages::confirm(
        this,
        QStringLiteral("这张名片在您打开之后已被%1修改，本次修改没有保存，以免覆盖对方的修改。"
                       "您输入的内容仍在窗口中。要把对方保存的内容和您输入的内容并排显示吗？")
            .arg(who),
        QStringLiteral("名片已被修改"), true);
    if (compare) {
        const std::optional<StoredCard> saved = m_store.card(m_opened->id);
        TfrmCardVersions versions(this, typed, saved ? saved->values : CardValues(), savedBy);
        versions.exec();
    }
    nameBox->setFocus();
}

void TfrmD_D::showDefaults() {
    defaultsWindow = new TfrmMRX(this, m_store, m_lookups);
    defaultsWindow->exec();
    defaultsWindow->deleteLater();
}
