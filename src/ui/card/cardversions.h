#pragma once

#include "db/cardfields.h"
#include "ui/common/modalwindow.h"

class QTableWidget;

// 两个版本: the card as the user typed it beside the card as someone else saved it meanwhile,
// field by field, the fields that differ in bold on a pale red ground. It only shows them:
// the user copies what to keep into the editor, which stays open beneath.
class TfrmCardVersions : public ModalWindow {
    Q_OBJECT
public:
    // savedBy: who saved the other version and when ("张三 2026-12-10 09:30"), or empty.
    TfrmCardVersions(QWidget* owner, const CardValues& typed, const CardValues& saved,
                     const QString& savedBy);

    QTableWidget* Versions;
};
