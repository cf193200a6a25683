#pragma once

#include "ui/common/modalwindow.h"

class CardStore;
class DataGrid;
class Query;
class QLabel;
class QPushButton;

// 待拜访: the cards whose latest visit set a next visit for today or earlier, the most overdue
// first (on a server, those the user follows). 拜访记录 (or a double click) opens the visit
// log of the chosen card; the list is read again when it closes, so that a visit recorded
// there takes the card off the list.
class TfrmDue : public ModalWindow {
    Q_OBJECT
public:
    TfrmDue(QWidget* owner, CardStore& store);

    // Reads the due visits again. Throws EngineError.
    void readDue();

    Query* dueList; // the due visits, as the grid shows them
    DataGrid* DBGrid1;

public slots:
    void showVisits(); // 拜访记录

protected:
    void showEvent(QShowEvent* event) override; // each showing reads the list again

private:
    CardStore& m_store;
    QLabel* summary;
    QPushButton* visitsButton;
    QPushButton* exitButton;
};
