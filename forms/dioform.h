#pragma once
// The digital I/O window: writes a value to a digital output channel and reads a digital
// input channel, shown in hexadecimal.

#include <QWidget>
#include <cstdint>

#include "component/HostServices.h"
#include "library/DeviceSession.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Forms {

class dioform : public QWidget {
    Q_OBJECT
  public:
    // A top-level window without an owner; it deletes itself when closed.
    dioform(VantrelLibrary::DeviceSession& session, VnsrLib::HostServices& host);

    void Load();

    // Handlers, callable directly (tests) and connected to the controls.
    void Command1_Click();  // Execute: write the output
    void Command2_Click();  // Execute: read the input
    void Command3_Click();  // Close

    // Controls, named as the window's design names them.
    QLabel* Label4 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* Combo2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;

  private:
    void BuildControls();

    VantrelLibrary::DeviceSession& session_;
    VnsrLib::HostServices& host_;
};

}  // namespace Forms
