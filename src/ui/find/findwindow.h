#pragma once

#include "ui/common/modalwindow.h"

class CardFinder;
class DataGrid;
class Query;
class QLabel;
class QLineEdit;
class QPushButton;

// Finds live cards as the user types, by any value or by the pinyin of names and companies,
// listing the first thousand found, with the search the main window keeps over every live
// card. Enter or a double-click on a found card picks it: the window says which (cardChosen)
// and closes.
class TfrmFind : public ModalWindow {
    Q_OBJECT
public:
    TfrmFind(QWidget* owner, CardFinder& finder);
    ~TfrmFind() override;

    QLineEdit* searchBox; // what to find
    DataGrid* DBGrid1;
    QLabel* foundCount;
    QPushButton* exitButton;

    Query* foundCards; // the cards found, as the grid shows them

signals:
    void cardChosen(const QString& id);

public slots:
    void findAgain();  // the text to find changed
    void chooseCard(); // the current found card

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CardFinder& m_finder;
};
