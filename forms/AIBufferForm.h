#pragma once
// The acquisition window: parameters, the channel/gain list, the scope, the statistics list
// and the run control of the buffered analog-input request.

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace VantrelGUIInterface {
class PictureBox;
}

namespace Forms {

class AIBufferForm : public QWidget {
    Q_OBJECT
  public:
    explicit AIBufferForm(QWidget* parent = nullptr);

    // Controls, named as the window's design names them.
    QLabel* Label7 = nullptr;
    QWidget* pictureCRT = nullptr;
    QLineEdit* Text3 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Text2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QCheckBox* Nulbase = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblStatus = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLabel* Label18 = nullptr;
    QLineEdit* Text12 = nullptr;
    QLabel* Label20 = nullptr;
    QLineEdit* Text14 = nullptr;
    QLabel* Label19 = nullptr;
    QLineEdit* Text13 = nullptr;
    QLabel* Label17 = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* cmdAcquire = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* cmdExit = nullptr;
    QGroupBox* Frame2 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check5 = nullptr;
    QCheckBox* Check6 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* Text6 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QLabel* Label4 = nullptr;
    QListWidget* List2 = nullptr;
    QPushButton* Command6 = nullptr;

  private:
    void BuildControls();
};

}  // namespace Forms
